// DLLs that Windows does not always take from its own folder are loaded
// from there by name, never from the program's folder: an installer runs
// from a downloads folder, where a planted DLL of the same name may wait.
#pragma once

#include <windows.h>

namespace framework {

// Restricts the process's DLL search to the system folder. Done first
// thing; false on a Windows without the call (the explicit loads below
// still name the system folder).
bool SearchSystemFolderOnly();

// The DLL of this bare file name from the system folder, kept for the
// process's life; null when it cannot be had or the name holds a path.
HMODULE LoadSystemDll(const char* name);

}  // namespace framework
