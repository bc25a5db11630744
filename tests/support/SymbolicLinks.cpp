/*
 * Makes and removes symbolic links in one of two ways, chosen at each call by whether kernel32
 * exports Wine's path function. Without it the Windows calls do the work. With it the paths are
 * turned into Unix ones and ln or rm is started, and the link's name appearing or vanishing tells
 * the result.
 */
#include "SymbolicLinks.h"

#include <windows.h>

#include <functional>

#include "TestFiles.h"

namespace testing_support {
namespace {

using UnixNameFn = char*(CDECL*)(LPCWSTR);

// Wine's own export; absent on Windows.
UnixNameFn WineUnixName() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? reinterpret_cast<UnixNameFn>(
                          reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")))
                    : nullptr;
}

std::wstring Widen(const std::string& text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    // The size includes the closing null: "a.txt" gives 6, and the resize below cuts it to 5. A
    // failed conversion gives 0, so one character is reserved and the result is empty.
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// The Unix path of a Windows one whose folder exists; empty when there is none.
std::string UnixPath(const std::string& path) {
    const UnixNameFn unixName = WineUnixName();
    const size_t slash = path.find_last_of("\\/");
    if (!unixName || slash == std::string::npos) return {};
    // Only the folder is translated, as the link itself need not exist yet; the last name is added
    // unchanged.
    char* folder = unixName(Widen(path.substr(0, slash)).c_str());
    if (!folder) return {};
    const std::string unixPath = std::string(folder) + "/" + path.substr(slash + 1);
    // Wine allocates the answer on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, folder);
    return unixPath;
}

// Whether a name is in its folder, whatever it leads to (a dangling link too).
bool NameExists(const std::string& path) {
    WIN32_FIND_DATAA found;
    // The path is read as a search pattern, so it must hold no * or ?.
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// Wine gives no exit code of a Unix program it started: the state it makes is waited for.
bool RunUnix(const char* program, const std::string& arguments, const std::function<bool()>& done) {
    std::string command = std::string("\"") + program + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is a full Unix path: /bin/ln is started as Z:/bin/ln, while its command line
    // keeps /bin/ln.
    if (!CreateProcessA((std::string("Z:") + program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    return WaitUntil(done, std::chrono::seconds(10));
}

// Nothing inside is escaped, so the text must hold no double quote.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool MakeSymbolicLink(const std::string& link, const std::string& target, bool folder) {
    if (!WineUnixName()) {
        const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        return CreateSymbolicLinkW(Widen(link).c_str(), Widen(target).c_str(), flags) && NameExists(link);
    }
    const std::string unixLink = UnixPath(link), unixTarget = UnixPath(target);
    // A name already there is refused, because the wait for it would succeed at once even if ln
    // had failed.
    if (unixLink.empty() || unixTarget.empty() || NameExists(link)) return false;
    return RunUnix("/bin/ln", "-s " + Quoted(unixTarget) + " " + Quoted(unixLink), [&] { return NameExists(link); });
}

bool RemoveSymbolicLink(const std::string& link, bool folder) {
    // Windows removes a folder link as a directory and a file link as a file; the wrong call
    // fails.
    if (!WineUnixName()) return folder ? RemoveDirectoryA(link.c_str()) != FALSE : DeleteFileA(link.c_str()) != FALSE;
    const std::string unixLink = UnixPath(link);
    // Under Wine a link that is already gone counts as removed, since the first poll finds no
    // name.
    return !unixLink.empty() && RunUnix("/bin/rm", "-f " + Quoted(unixLink), [&] { return !NameExists(link); });
}

}  // namespace testing_support
