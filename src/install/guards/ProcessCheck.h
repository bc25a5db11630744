// Whether a program of a given file name runs, from the process snapshot.
#pragma once

namespace install {

// name: an executable's file name ("Tarnix.exe"), compared as Windows
// compares file names: "TARNIX.EXE" is the same program. False when the
// snapshot cannot be taken or walked.
bool IsProcessRunning(const char* name);

}  // namespace install
