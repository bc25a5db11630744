// What Install on the options page does before the install starts: an
// earlier installation is found, confirmed, checked for a running product
// and removed; the install directory is checked and prepared.
#pragma once

#include <windows.h>

#include "Controls.h"

class TiXmlDocument;

namespace app {

enum class PreflightOutcome {
    Started,  // WM_START_INSTALL posted to the main window
    Quit,     // the user declined, or the product runs: WM_CLOSE posted
    Stayed,   // the directory is unusable; the options page stays
};

// host owns the message boxes; main receives the posted messages. The path
// field ends holding the directory the install goes to.
PreflightOutcome RunInstallPreflight(HWND host, HWND main, const framework::RichEdit& pathField,
                                     const TiXmlDocument& installList);

}  // namespace app
