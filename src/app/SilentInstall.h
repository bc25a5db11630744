// The unattended install (/S): no window and no message box; what the wizard
// would ask is answered as an administrator's script expects, and the exit
// code says how it went.
#pragma once

#include "SetupOptions.h"

namespace app {

// Returns an ExitCode.
int RunSilentInstall(const install::SetupOptions& options);

}  // namespace app
