/*
 * Starts a program with fewer rights than the tests have and collects its exit code. LimitedToken
 * derives a token from this process's own, StartLimited creates the process with it, and
 * WaitForExit takes the resulting handle. The first two return an empty handle on failure, and the
 * caller owns what it gets.
 */
#include "LimitedToken.h"

namespace testing_support {

framework::UniqueHandle LimitedToken() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &raw)) return {};
    framework::UniqueHandle own(raw);
    // The linked token is the filtered one while we run elevated.
    framework::UniqueHandle base;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (GetTokenInformation(own.Get(), TokenLinkedToken, &linked, sizeof linked, &size)) {
        framework::UniqueHandle filtered(linked.LinkedToken);
        HANDLE primary = nullptr;
        // A process can be created only with a primary token, and the linked one may be an
        // impersonation token. If the copy fails, base stays empty and the process's own token is
        // restricted instead.
        if (DuplicateTokenEx(filtered.Get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                             &primary))
            base.Reset(primary);
    }
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize)) return {};
    SID_AND_ATTRIBUTES denyOnly{sid, 0};
    HANDLE limited = nullptr;
    if (!CreateRestrictedToken(base ? base.Get() : own.Get(), DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0, nullptr, 0,
                               nullptr, &limited))
        return {};
    return framework::UniqueHandle(limited);
}

framework::UniqueHandle StartLimited(const std::string& commandLine) {
    const framework::UniqueHandle token = LimitedToken();
    if (!token) return {};
    // CreateProcessAsUserA takes a writable buffer, so the constant argument is copied.
    std::string command = commandLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessAsUserA(token.Get(), nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info))
        return {};
    CloseHandle(info.hThread);
    return framework::UniqueHandle(info.hProcess);
}

int WaitForExit(HANDLE process, DWORD milliseconds) {
    if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        // TerminateProcess returns before the process is gone; this wait lets it release its files
        // first.
        WaitForSingleObject(process, 10000);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

}  // namespace testing_support
