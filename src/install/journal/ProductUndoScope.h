// What an install of Kelvo into a directory can have done, and so all that
// the next start may undo from a killed run's journal.
#pragma once

#include <string>

#include "journal/UndoScope.h"

class TiXmlDocument;

namespace install {

// The listed folders and files below dir, dir's own folders (made when
// missing), the shortcuts and links with their Start-menu folder (of a run
// as a user and of one as the local system account), the Run value and the
// uninstall entry. Registry values that name a path may only
// be put back to what an earlier installation in dir held.
UndoScope ProductUndoScope(const std::string& dir, const TiXmlDocument& list);

}  // namespace install
