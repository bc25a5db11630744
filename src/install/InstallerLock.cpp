#include "InstallerLock.h"

#include "InstallLog.h"

namespace install {

const wchar_t* const kInstallerLockName = L"Global\\KelvoSetupRunning";

std::optional<InstallerLock> InstallerLock::Take() {
    framework::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kInstallerLockName));
    const DWORD error = GetLastError();
    if (mutex && error != ERROR_ALREADY_EXISTS) return InstallerLock(std::move(mutex));
    // Held by a process of higher rights, which denies us a handle: it runs too.
    if (mutex || error == ERROR_ACCESS_DENIED) return std::nullopt;
    // No object could be made at all: nothing to tell the other by, and
    // refusing would stop every install on this machine.
    LogFailure("failure: no installer lock", error);
    return InstallerLock(framework::UniqueHandle());
}

InstallerLock InstallerLock::Join() {
    return InstallerLock(framework::UniqueHandle(CreateMutexW(nullptr, FALSE, kInstallerLockName)));
}

}  // namespace install
