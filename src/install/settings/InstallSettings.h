// What a run installs and for whom, settled once when the installer starts
// (the release settings from its own resource, the places from its token)
// and handed down to the run, the uninstall entry and the finish step.
#pragma once

#include "settings/ReleaseSettings.h"
#include "shell/UserPlaces.h"

namespace install {

struct InstallSettings {
    ReleaseSettings release;
    UserPlaces places;
};

}  // namespace install
