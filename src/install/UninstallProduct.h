// Removes what an install made: the listed files, the listed folders once
// empty, the Start-menu folder with its shortcuts and links, the desktop and
// Quick Launch shortcuts, the auto-start value and the uninstall entry.
// Nothing else: unlisted files stay, and so do their folders. The install
// directory goes too once it is empty.
#pragma once

#include <string>

class TiXmlDocument;

namespace install {

struct UninstallOutcome {
    // Listed files that could not be deleted (in use, for example), not
    // counting inUse.
    int filesKept = 0;
    // The auto-start value and the uninstall entry that name this
    // installation and could not be deleted.
    int entriesKept = 0;
    bool Complete() const { return filesKept == 0 && entriesKept == 0; }
};

// dir: the install directory (the folder that holds "\Obelin"). The
// auto-start value and the uninstall entry go only if they name this
// installation, however either spells it. inUse: a file known to be held
// until a second call (the uninstaller that handed over to a copy).
UninstallOutcome UninstallProduct(const std::string& dir, const TiXmlDocument& list, const std::string& inUse = {});

}  // namespace install
