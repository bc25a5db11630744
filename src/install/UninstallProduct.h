// Removes what an install made: the listed files, the listed folders once
// empty, the Start-menu folder with its shortcuts and links, the desktop and
// Quick Launch shortcuts, the auto-start value and the uninstall entry.
// Nothing else: unlisted files stay, and so do their folders. The install
// directory goes too once it is empty.
#pragma once

#include <string>

class TiXmlDocument;

namespace install {

// dir: the install directory (the folder that holds "\Obelin"). The
// auto-start value and the uninstall entry go only if they name this
// installation. Returns the number of listed files that could not be
// deleted (in use, for example), not counting inUse: a file known to be
// held until a second call (the uninstaller that handed over to a copy).
int UninstallProduct(const std::string& dir, const TiXmlDocument& list, const std::string& inUse = {});

}  // namespace install
