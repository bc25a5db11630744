// Whether a program of a given file name runs, from the process snapshot.
#pragma once

namespace install {

enum class NameMatch { IgnoreCase, Exact };

// name: an executable's file name ("Tarnix.exe"). False when the snapshot
// cannot be taken or walked.
bool IsProcessRunning(const char* name, NameMatch match = NameMatch::IgnoreCase);

}  // namespace install
