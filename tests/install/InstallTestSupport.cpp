/*
 * Gives the install tests their way to arrange files, registry values and settings beforehand and
 * to read back what a run left behind. Paths and registry texts come in as UTF-8 and go through
 * fs::u8path or the framework::u8 wrappers, so names outside the system code page survive. The
 * readers answer failure with an empty vector, an empty optional or false, which a test has to
 * check, while the deleting helpers stay silent. No state is kept between calls.
 */
#include "InstallTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "payload/InstallList.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Utf8Api.h"

namespace fs = std::filesystem;

namespace install_test {

std::string WinePath(const std::string& unixPath) {
    // "/tmp/a" becomes "Z:/tmp/a"; empty text and text without a leading slash come back
    // unchanged.
    return unixPath.size() && unixPath[0] == '/' ? "Z:" + unixPath : unixPath;
}

std::string SamplePath(const std::string& name) {
    return WinePath(KELVO_SAMPLES_DIR) + "/" + name;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

install::InstallSettings BuildSettings() {
    install::InstallSettings settings;
    std::string error;
    const bool parsed = install::ParseReleaseSettings(
        std::string("version=") + KELVO_VERSION + "\nurl=" + KELVO_PRODUCT_URL + "\n", settings.release, error);
    // ASSERT_TRUE needs a void function, so a failed parse is recorded here and the settings are
    // still returned.
    EXPECT_TRUE(parsed) << "the build's own release settings: " << error;
    return settings;
}

bool Exists(const std::string& path) {
    return framework::u8::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

std::optional<RegString> ReadRegString(HKEY root, const char* key, const char* name) {
    framework::UniqueRegKey k;
    if (framework::u8::RegOpenKey(root, key, KEY_READ, k) != ERROR_SUCCESS) return std::nullopt;
    const auto value = framework::u8::RegQueryRaw(k.Get(), name);
    // A value of another type, REG_EXPAND_SZ included, counts as absent.
    if (!value || value->type != REG_SZ) return std::nullopt;
    return RegString{framework::Utf8FromUtf16Le(value->bytes), static_cast<DWORD>(value->bytes.size())};
}

void DeleteRegValue(HKEY root, const char* key, const char* name) {
    framework::UniqueRegKey k;
    if (framework::u8::RegOpenKey(root, key, KEY_SET_VALUE, k) == ERROR_SUCCESS)
        framework::u8::RegDeleteValue(k.Get(), name);
}

bool WriteRegString(HKEY root, const char* key, const char* name, const std::string& text) {
    framework::UniqueRegKey k;
    return framework::u8::RegOpenKey(root, key, KEY_SET_VALUE, k) == ERROR_SUCCESS &&
           framework::u8::RegSetString(k.Get(), name, text) == ERROR_SUCCESS;
}

void LoadList(TiXmlDocument& doc, const std::string& xml) {
    install::ParseInstallList(doc, xml.data(), xml.size());
}

std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // Another process may be deleting below root: no exceptions here.
    for (fs::recursive_directory_iterator it(fs::u8path(root), ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), fs::u8path(root), ec).u8string());
    // Directory iteration has no guaranteed order; sorting lets tests compare against a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    // Windows refuses to delete read-only files, so the attributes below the root are reset before
    // remove_all.
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(path), ec))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(fs::u8path(path), ec);
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    // The size goes in as the buffer's capacity and comes back as the SID's real length, to which
    // the buffer is then cut.
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

}  // namespace install_test
