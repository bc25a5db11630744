// Deletes every file below a folder, at any depth; the folders stay. Used
// before an install over an earlier one.
#pragma once

#include <string>

namespace install {

class InstallJournal;

// Read-only, hidden and system files go too. A file that cannot be deleted,
// or whose name would not fit 199 characters, stays and "error ..." goes to
// standard output; the walk goes on. Returns true. With a journal the files
// are moved aside into its backups instead of deleted.
bool EmptyDirectoryTree(std::string folder, InstallJournal* journal = nullptr);

}  // namespace install
