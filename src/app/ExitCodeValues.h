// The installer's exit codes, the same for the wizard and the silent install.
// Plain values alone, so that host tools (kelvo-build's winget manifest) name
// the same codes the installer ends with; ExitCodes.h maps install results
// onto them.
#pragma once

namespace app {

enum ExitCode : int {
    kExitInstalled = 0,
    kExitCancelled = 1,        // cancelled or declined by the user
    kExitProductRunning = 2,   // Tarnix.exe runs
    // The install directory is refused: no such drive, not on a drive (a
    // share), too long, a name Windows does not allow, a file, or a place
    // others could steer (a link on the way, a folder others may change or
    // made meanwhile, a drive that keeps no rights). A folder that cannot be
    // made is a failed write (5).
    kExitBadDirectory = 3,
    kExitDamaged = 4,          // a resource or a payload of the installer failed its check
    kExitWriteFailed = 5,      // a file or folder could not be written
    kExitRegistryFailed = 6,   // the registry could not be written
    kExitBadCommandLine = 7,   // an argument the installer does not know or cannot use
    kExitAnotherInstaller = 8, // another installer or the uninstaller of Kelvo is running
    // Started without an administrator's rights: nothing done. Windows' own
    // ERROR_ELEVATION_REQUIRED, so scripts can tell it from the others.
    kExitElevationRequired = 740,
};

}  // namespace app
