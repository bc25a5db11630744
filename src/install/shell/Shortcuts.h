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

// What a shell shortcut leads to, read from a file opened by its own name.
struct ShortcutTarget {
    enum class Fault {
        None,
        Missing,       // nothing there
        Link,          // a link, reached through one, or a file of more names
        Unreadable,    // it could not be opened or read
        NotAShortcut,  // a folder, or bytes no shell shortcut has
    };
    Fault fault = Fault::None;
    DWORD error = ERROR_SUCCESS;
    std::string target;  // the program it starts, as stored
};
ShortcutTarget ReadShortcutTarget(const std::string& shortcut);
const char* Describe(ShortcutTarget::Fault fault);

}  // namespace install
