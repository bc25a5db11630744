// The Win32 calls the installer makes on paths and registry names, taking
// and giving UTF-8 and calling the wide functions underneath, so that every
// character of a path survives whatever code page the machine runs.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "Handles.h"
#include "Text.h"

namespace framework::u8 {

// --- files and folders ---------------------------------------------------

inline DWORD GetFileAttributes(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()); }
inline bool SetFileAttributes(const std::string& path, DWORD attributes) {
    return ::SetFileAttributesW(Wide(path).c_str(), attributes) != FALSE;
}
// Creating, moving and deleting files and folders is FileSystem.h's alone:
// it never acts through a link.
inline HANDLE CreateFile(const std::string& path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                         DWORD disposition, DWORD flags) {
    return ::CreateFileW(Wide(path).c_str(), access, share, security, disposition, flags, nullptr);
}

// The names in a folder (not "." or ".."), with their attributes.
struct FolderEntry {
    std::string name;
    DWORD attributes;
};
inline std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    UniqueFind search(::FindFirstFileW(Wide(folder + "\\*").c_str(), &found));
    if (!search) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({Utf8(name), found.dwFileAttributes});
    } while (::FindNextFileW(search.Get(), &found));
    return entries;
}

// Longer than MAX_PATH or failed: empty.
inline std::string GetLongPathName(const std::string& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetLongPathNameW(Wide(path).c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Utf8(buffer) : std::string();
}

inline std::string ModuleFileName(HMODULE module = nullptr) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return Utf8(std::wstring_view(path.data(), length));
        path.resize(path.size() * 2);
    }
}

inline std::string TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    return length > 0 && length <= MAX_PATH ? Utf8(buffer) : std::string();
}

// A shell folder (CSIDL_...), looked up, never created; empty when unknown.
inline std::string ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return Utf8(path);
}

// --- windows ---------------------------------------------------------------

inline int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    return ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), flags);
}

// --- registry --------------------------------------------------------------

// Every key of ours lives in the 32-bit view, whichever build runs: the
// 32-bit installers before this one wrote there (WOW6432Node on 64-bit
// Windows), and two views would mean two entries, two Run values and a
// journal one build cannot see. view: KEY_WOW64_32KEY, or 0 for the
// process's own view (what a journal of an earlier version names).
constexpr REGSAM kOurView = KEY_WOW64_32KEY;

inline LONG RegOpenKey(HKEY root, const std::string& subkey, REGSAM access, UniqueRegKey& key,
                       REGSAM view = kOurView) {
    return ::RegOpenKeyExW(root, Wide(subkey).c_str(), 0, access | view, key.Receive());
}
inline LONG RegCreateKey(HKEY root, const std::string& subkey, REGSAM access, UniqueRegKey& key,
                         REGSAM view = kOurView) {
    return ::RegCreateKeyExW(root, Wide(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access | view, nullptr,
                             key.Receive(), nullptr);
}
inline LONG RegDeleteKey(HKEY root, const std::string& subkey, REGSAM view = kOurView) {
    return ::RegDeleteKeyExW(root, Wide(subkey).c_str(), view, 0);
}
inline LONG RegDeleteValue(HKEY key, const std::string& name) { return ::RegDeleteValueW(key, Wide(name).c_str()); }

// A value's type and bytes as stored; nothing when it is not there.
struct RegValue {
    DWORD type;
    std::string bytes;
};
inline std::optional<RegValue> RegQueryRaw(HKEY key, const std::string& name) {
    const std::wstring wideName = Wide(name);
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (::RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    bytes.resize(size);
    return RegValue{type, std::move(bytes)};
}
inline LONG RegSetRaw(HKEY key, const std::string& name, DWORD type, const std::string& bytes) {
    return ::RegSetValueExW(key, Wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
}

// A REG_SZ or REG_EXPAND_SZ text as UTF-8 (up to its first zero); nothing
// when the value is missing or of another type.
inline std::optional<std::string> RegQueryString(HKEY key, const std::string& name) {
    const std::optional<RegValue> value = RegQueryRaw(key, name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    return Utf8FromUtf16Le(value->bytes);
}
// Stored as Windows stores text: UTF-16 with its zero.
inline LONG RegSetString(HKEY key, const std::string& name, const std::string& text) {
    return RegSetRaw(key, name, REG_SZ, Utf16LeBytes(text));
}

}  // namespace framework::u8
