// Starts the installed product when the user asks for it on the finish page.
// The installer runs elevated; the product must not: it is started by the
// desktop shell, which runs as the user who is logged on. Where the shell
// cannot start it, the installer starts it itself only when it runs without
// an administrator's rights (StartRule.h); else it is not started. An
// installer that runs as the local system account starts nothing: the
// product would run as SYSTEM, where no user sees it.
#pragma once

#include <string>

#include "shell/UserPlaces.h"

namespace install {

enum class StartedBy {
    DesktopShell,  // the shell's own process started it, with the user's rights
    Installer,     // the shell could not: started by the installer, which runs as the user
    Nobody,        // not started: it failed, only an elevated token was left, or places forbid it
};

// program: the executable; folder: its working directory; places: whether
// the product may be started at all. The log says which way was taken.
StartedBy StartProductAsUser(const std::string& program, const std::string& folder, const UserPlaces& places);

}  // namespace install
