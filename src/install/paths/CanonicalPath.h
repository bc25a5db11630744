// The one spelling of an install directory that everything stores: the
// uninstall entry, the Run value, the shortcuts, the journal and the log.
// Two spellings of one folder would let the uninstaller miss its own entry.
#pragma once

#include <string>

#include "paths/InstallPath.h"

namespace install {

// NormalizeDirectory, then the long form of every name that exists (an 8.3
// short name becomes the folder's real name).
NormalPath CanonicalDirectory(const std::string& text);

}  // namespace install
