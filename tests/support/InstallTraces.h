// What an install or an uninstall leaves in the shared Wine prefix outside
// the folders a test makes: the uninstall entry, the auto-start value, a
// journal's pointer and backup folders, the Start-menu folder, the desktop
// and Quick Launch shortcuts (the user's and everyone's), and D:\Obelin.
// Every fixture that installs removes them before and after, so that the
// next test finds the prefix as it was and its checks can be exact.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Those there now, by name; empty on a clean prefix.
std::vector<std::string> InstallTraces();
// Removes every one of them.
void RemoveInstallTraces();

// Waits up to a minute until no uninstaller (the hand-over copy included)
// runs; false when one still does.
bool WaitUntilNoUninstaller();

// For a test's length: removed as it starts and again as it ends, whatever
// the test made or left, once no uninstaller still works on them.
class PrefixLeftAsFound {
public:
    PrefixLeftAsFound() { RemoveInstallTraces(); }
    ~PrefixLeftAsFound() {
        WaitUntilNoUninstaller();
        RemoveInstallTraces();
    }
    PrefixLeftAsFound(const PrefixLeftAsFound&) = delete;
    PrefixLeftAsFound& operator=(const PrefixLeftAsFound&) = delete;
};

}  // namespace testing_support
