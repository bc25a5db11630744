// Shell shortcuts (.lnk) and Internet Shortcut files (.url). COM must be
// initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>

namespace install {

// Target, working folder (the target's folder) and the Ctrl+Shift+R hot key.
// 1 when saved; 0 otherwise.
int CreateShellShortcut(const std::string& target, const std::string& shortcut);

// The address with no flags; returns the last result code.
HRESULT CreateWebLink(const std::string& address, const std::string& link);

}  // namespace install
