// DLLs that are not KnownDLLs, loaded from the system folder only. Imported
// or loaded by bare name, Windows would look for them beside the executable
// first, and a setup program runs from a downloads folder where anything may
// sit next to it.
#pragma once

#include <windows.h>

namespace kit {

// The system folder's copy of a DLL given by bare file name ("msimg32.dll"),
// never one found elsewhere. Null when it cannot be loaded or when the name
// holds a path. The module stays loaded for the life of the process.
HMODULE LoadSystemDll(const char* name);

}  // namespace kit
