#include "InstallTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "InstallList.h"
#include "ComPtr.h"
#include "Handles.h"

namespace fs = std::filesystem;

namespace install_test {

std::string WinePath(const std::string& unixPath) {
    return unixPath.size() && unixPath[0] == '/' ? "Z:" + unixPath : unixPath;
}

std::string SamplePath(const std::string& name) {
    return WinePath(KELVO_SAMPLES_DIR) + "/" + name;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::optional<RegString> ReadRegString(HKEY root, const char* key, const char* name) {
    framework::UniqueRegKey k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, k.Receive()) != ERROR_SUCCESS) return std::nullopt;
    char data[1024] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegQueryValueExA(k.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return RegString{data, size};
}

void DeleteRegValue(HKEY root, const char* key, const char* name) {
    framework::UniqueRegKey k;
    if (RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, k.Receive()) == ERROR_SUCCESS)
        RegDeleteValueA(k.Get(), name);
}

void LoadList(TiXmlDocument& doc, const std::string& xml) {
    install::ParseInstallList(doc, xml.data(), xml.size());
}

std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // Another process may be deleting below root: no exceptions here.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), root, ec).string());
    std::sort(out.begin(), out.end());
    return out;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(path, ec))
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path, ec);
}

}  // namespace install_test
