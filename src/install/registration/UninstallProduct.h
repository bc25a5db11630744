// Removes what an install made, files first and the entry last: the listed
// files, the listed folders once empty, the folders the install made for
// the install directory (recorded in the entry) once empty, the Start-menu
// folder with its shortcuts and links, the desktop and Quick Launch
// shortcuts (by the paths the entry records; by the places it records, in
// an earlier version's entry), the auto-start value, and the uninstall
// entry only when nothing else is left. Nothing else: unlisted files stay, and so do their
// folders; an install directory that was there before stays.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/UserPlaces.h"

class TiXmlDocument;

namespace install {

struct UninstallOutcome {
    // Listed files that could not be deleted (in use, for example), not
    // counting inUse.
    int filesKept = 0;
    // The auto-start value and the uninstall entry that name this
    // installation and could not be deleted.
    int entriesKept = 0;
    // What the entry said, for a second call: the outermost folder the
    // install made, where its shortcuts went, and the shortcuts it made in
    // a profile (nothing: the entry did not record them).
    std::string foldersMadeFrom;
    UserPlaces places;
    std::optional<std::vector<std::string>> userShortcuts;
    bool Complete() const { return filesKept == 0 && entriesKept == 0; }
};

// dir: the install directory (the folder that holds "\Obelin"). The
// auto-start value and the uninstall entry go only if they name this
// installation, however either spells it. inUse: a file known to be held
// until a second call (the uninstaller that handed over to a copy): it is
// left, and so is the entry, for that call; it counts as kept when another
// program holds it too (so that it could not go then either) and does not
// let go within a few seconds. earlier: an earlier call's outcome, whose
// record of the entry is taken (nullptr: the entry is read). The shortcuts
// the entry records in a profile go only while each is still a shortcut to
// this installation's program; anything else there stays, logged.
UninstallOutcome UninstallProduct(const std::string& dir, const TiXmlDocument& list, const std::string& inUse = {},
                                  const UninstallOutcome* earlier = nullptr);

}  // namespace install
