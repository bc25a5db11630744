// One installer or uninstaller of Kelvo at a time on the machine, in every
// session: two at once would install over each other and the second one's
// journal would replace the first one's.
//
// The lock is a mutex that exists while one of us runs. Where Windows has
// private namespaces it lives in one bound to the Administrators group, which
// no ordinary user can make or open; elsewhere (Windows 7, Wine) under the
// global name kInstallerLockName, made with rights for SYSTEM and
// Administrators only. An ordinary user can make that name first and so
// block installs, never make one run without the lock: a name that cannot
// be taken as our new mutex, for whatever reason, reads as another
// installer running.
#pragma once

#include <windows.h>

#include <optional>

#include "Handles.h"

namespace install {

struct NamespaceTraits {  // a private namespace: closed, not CloseHandle'd
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h);
};
using UniqueNamespace = framework::UniqueOwner<NamespaceTraits>;

class InstallerLock {
public:
    // The lock, or nothing when another installer or uninstaller holds it
    // or the name cannot be ours.
    static std::optional<InstallerLock> Take();
    // For a process that a lock holder started to finish its work (the
    // uninstaller's copy): held, whether or not its starter still holds it;
    // nothing when the mutex can be neither opened nor made.
    static std::optional<InstallerLock> Join();

private:
    // join: an existing mutex is ours too.
    static std::optional<InstallerLock> Acquire(bool join);
    InstallerLock(UniqueNamespace space, framework::UniqueHandle mutex)
        : namespace_(std::move(space)), mutex_(std::move(mutex)) {}
    // The mutex goes before the namespace it was made in.
    UniqueNamespace namespace_;
    framework::UniqueHandle mutex_;
};

// The global name, where there are no private namespaces; for the tests.
extern const wchar_t* const kInstallerLockName;

// Rights of the namespace and the mutex: SYSTEM and Administrators, all
// access; nothing for anyone else.
constexpr const char* kInstallerLockSecurity = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";

// True where the private namespace calls are all there (kernelbase.dll).
bool PrivateNamespacesAvailable();

}  // namespace install
