// The install directory a user or a script gets when they name none.
#pragma once

#include "FileSystem.h"
#include "FolderTrust.h"

namespace app {

// D: only when it is a fixed disk whose volume keeps rights: a USB stick, a
// card or a FAT volume would leave the auto-started product writable by
// everyone (a drive without a medium has no volume at all); and only when
// its root keeps others from deleting, renaming or taking what is in it, or
// the default would be refused as soon as it is proposed.
inline bool DriveDKeepsRights() {
    return framework::fs::DriveOf("D:\\").Trusted() && framework::JudgeDriveRoot("D:\\").trusted;
}

inline const char* DefaultInstallDir() { return DriveDKeepsRights() ? "D:\\Obelin" : "C:\\Program Files"; }

}  // namespace app
