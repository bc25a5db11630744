// Starts the installed product when the user asks for it on the finish page.
// The installer runs elevated; the product must not: it is started by the
// desktop shell, which runs as the user who is logged on, and only where no
// shell answers is it started by the installer itself.
#pragma once

#include <string>

namespace install {

enum class StartedBy {
    DesktopShell,  // the shell's own process started it, with the user's rights
    Installer,     // no desktop shell to ask: started directly
    Nobody,        // neither could start it
};

// program: the executable; folder: its working directory. The log says
// which way was taken.
StartedBy StartProductAsUser(const std::string& program, const std::string& folder);

}  // namespace install
