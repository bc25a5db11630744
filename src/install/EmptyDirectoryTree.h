// Deletes every file below a folder, at any depth; the folders stay. Used
// before an install over an earlier one.
#pragma once

#include <string>

namespace install {

// Read-only, hidden and system files go too. A file that cannot be deleted,
// or whose name would not fit 199 characters, stays and "error ..." goes to
// standard output; the walk goes on. Returns true.
bool EmptyDirectoryTree(std::string folder);

}  // namespace install
