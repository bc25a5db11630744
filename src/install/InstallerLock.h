// One installer or uninstaller of Kelvo at a time on the machine, in every
// session: two at once would install over each other and the second one's
// journal would replace the first one's.
#pragma once

#include <optional>

#include "Handles.h"

namespace install {

class InstallerLock {
public:
    // The lock, or nothing when another installer or uninstaller holds it.
    static std::optional<InstallerLock> Take();
    // For a process that a lock holder started to finish its work (the
    // uninstaller's copy): held, whether or not its starter still holds it.
    static InstallerLock Join();

private:
    explicit InstallerLock(framework::UniqueHandle mutex) : mutex_(std::move(mutex)) {}
    framework::UniqueHandle mutex_;
};

// The name of the machine-wide object, for the tests.
extern const wchar_t* const kInstallerLockName;

}  // namespace install
