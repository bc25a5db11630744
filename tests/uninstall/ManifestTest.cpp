// The rights each shipped program asks Windows for, read from its manifest
// resource as the loader reads it: the uninstaller always as an
// administrator, the setup as the highest the user has (or administrator).
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

namespace {

std::wstring WinePath(const std::string& unixPath) {
    std::wstring path = L"Z:";
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}


// The manifest Windows reads when it starts the program (RT_MANIFEST 1);
// empty when there is none.
std::string ProcessManifest(const std::wstring& path) {
    const HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        ADD_FAILURE() << "cannot load as data, error " << GetLastError();
        return {};
    }
    std::string text;
    if (const HRSRC found = FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST)) {
        const HGLOBAL loaded = LoadResource(module, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (bytes) text.assign(static_cast<const char*>(bytes), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// The level attribute of requestedExecutionLevel; empty when absent.
std::string ExecutionLevel(const std::string& manifest) {
    const size_t element = manifest.find("<requestedExecutionLevel");
    if (element == std::string::npos) return {};
    const size_t end = manifest.find('>', element);
    const size_t level = manifest.find("level=\"", element);
    if (level == std::string::npos || level > end) return {};
    const size_t start = level + 7;
    return manifest.substr(start, manifest.find('"', start) - start);
}

TEST(Manifest, EachProgramAsksForTheRightsItNeeds) {
    const struct {
        const char* path;
        std::set<std::string> levels;
    } programs[] = {
        {KELVO_UNINSTALL_EXE, {"requireAdministrator"}},
        {KELVO_SETUP_EXE, {"highestAvailable", "requireAdministrator"}},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.path);
        const std::string manifest = ProcessManifest(WinePath(p.path));
        ASSERT_FALSE(manifest.empty()) << "no manifest resource";
        const std::string level = ExecutionLevel(manifest);
        EXPECT_EQ(p.levels.count(level), 1u) << "requestedExecutionLevel is \"" << level << "\"";
        EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    }
}

}  // namespace
