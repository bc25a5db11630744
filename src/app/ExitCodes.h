// The installer's exit codes.
#pragma once

namespace app {

enum ExitCode : int {
    kExitInstalled = 0,  // also: the user closed the wizard
    kExitDamaged = 4,    // a resource of the installer itself is missing or broken
};

}  // namespace app
