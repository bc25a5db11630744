// What the journal's writer, its undo and recovery share: the file's format,
// the backup folder and the HKLM pointer. Inside the journal only.
#pragma once

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "journal/InstallJournal.h"

namespace install::journal {

namespace fs = framework::fs;

// The install directory follows on the second line, "dir\t<dir>": recovery
// judges every step by it.
inline constexpr const char* kHeader = "kelvo-journal 2";
inline constexpr const char* kDirField = "dir";
inline constexpr const char* kBackupPrefix = "KelvoSetupBackup-";
inline constexpr const char* kJournalName = "\\journal.txt";

// The record of an undone step: "U\t<its index among the steps>".
inline constexpr const char* kUndoneMark = "U";

// A step of an undo that could not be done, with why.
void LogUndoFailure(const std::string& what, const fs::Result& result);

enum class UndoEnd {
    Complete,    // every step undone
    Incomplete,  // a step failed (the rest were still tried): try again later
    Orphaned,    // every step done that ever can be; some earlier files stay in the backups
    Stopped,     // ended as a kill would (tests)
};

// Undoes the steps not undone yet, last first, writing down each one done
// into the journal file.
UndoEnd UndoSteps(const std::vector<std::string>& steps, const std::set<size_t>& undone, HANDLE journal,
                  const UndoStop* stop);

// The pointer's value goes, then its key when nothing else is in it.
void RemovePointer();
void RemoveBackupFolder(const std::string& folder);
std::string DriveRoot(const std::string& dir);
bool IsBackupFolder(const std::string& path);
void KeepOrphans(const std::string& backup);

// The HKLM pointer: the backup folder's path, and its identity as read
// when it was made (empty in a pointer of an earlier version).
struct Pointer {
    std::string backup;
    std::optional<std::string> identity;
};
Pointer ReadPointer();
bool WritePointer(const std::string& backup, const fs::Identity& identity);
std::string IdentityText(const fs::Identity& identity);

}  // namespace install::journal
