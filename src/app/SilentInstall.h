// The unattended install (/S): no window and no message box; what the wizard
// would ask is answered as an administrator's script expects, and the exit
// code says how it went.
#pragma once

#include "settings/SetupOptions.h"
#include "shell/UserPlaces.h"

namespace app {

// places: where the shortcuts go, for the account the installer runs as.
// Returns an ExitCode.
int RunSilentInstall(const install::SetupOptions& options, const install::UserPlaces& places);

}  // namespace app
