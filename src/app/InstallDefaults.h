// The install directory a user or a script gets when they name none.
#pragma once

#include <windows.h>

namespace app {

// A volume on D: (a drive without a medium has none).
inline bool DriveDHasVolume() {
    wchar_t volume[255] = {}, fileSystem[255] = {};
    return GetVolumeInformationW(L"D:\\", volume, 255, nullptr, nullptr, nullptr, fileSystem, 255) != FALSE;
}

inline const char* DefaultInstallDir() { return DriveDHasVolume() ? "D:\\Obelin" : "C:\\Program Files"; }

}  // namespace app
