// The install directory a user or a script gets when they name none.
#pragma once

#include <windows.h>

namespace app {

// A volume on D: (a drive without a medium has none).
inline bool DriveDHasVolume() {
    char volume[255] = {}, fileSystem[255] = {};
    return GetVolumeInformationA("D:\\", volume, sizeof volume, nullptr, nullptr, nullptr, fileSystem,
                                 sizeof fileSystem) != FALSE;
}

inline const char* DefaultInstallDir() { return DriveDHasVolume() ? "D:\\Obelin" : "C:\\Program Files"; }

}  // namespace app
