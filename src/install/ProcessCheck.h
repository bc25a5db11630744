// Whether a program of a given file name runs, from the process snapshot.
#pragma once

namespace install {

// name: an executable's file name, compared without case ("Tarnix.exe").
bool IsProcessRunning(const char* name);

}  // namespace install
