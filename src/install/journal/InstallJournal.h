// What one install does to the machine, written down before each step so
// that a cancel, a failure, or the next start after a killed run can undo it
// exactly: folders created, files written, existing files moved aside, and
// registry values and keys with what they held before.
//
// Nothing that was there is deleted while the install runs: an existing
// file is renamed into the backup folder, a new folder under a name nobody
// can guess on the install directory's volume, and deleted only by Commit.
// The journal file sits in that folder; a value under HKLM points to it
// until the install is committed or undone.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Handles.h"
#include "journal/UndoScope.h"

namespace install {

// Where an undo ends early, as a kill would end it (for the tests): after
// so many steps undone, with or without the record of the last one.
struct UndoStop {
    size_t steps = 0;
    bool recorded = true;
};

class InstallJournal {
public:
    // Starts the journal for an install into dir (whose drive must exist).
    // nullptr, with nothing left behind, when the backup folder, the journal
    // file or the pointer cannot be made.
    static std::unique_ptr<InstallJournal> Begin(const std::string& dir);
    ~InstallJournal();
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // Creates the folder; true when it is there afterwards. Only a folder
    // this call made is recorded (and removed by an undo). security: SDDL
    // rights it gets as it is made, instead of inheriting its parent's.
    bool CreateFolder(const std::string& path, const char* security = nullptr);
    // The same, saying why not. Found or made, the folder is judged on its
    // handle before anything is put inside: a link, or a folder others can
    // change, is Untrusted; so is one that mustBeNew but someone made first.
    enum class Folder { Ready, Failed, Untrusted };
    Folder MakeFolder(const std::string& path, const char* security, bool mustBeNew);
    // Moves an existing file aside into the backup folder; true when
    // nothing is left at path (nothing was there, or it was moved).
    bool MoveAside(const std::string& path);
    // Records a file about to be made where none is (after MoveAside).
    bool NewFile(const std::string& path);
    // Sets a registry value (its bytes as stored: UTF-16 with its zero for
    // text), recording what it held. The key must exist.
    LONG SetValue(HKEY root, const std::string& subkey, const std::string& name, DWORD type,
                  const std::string& bytes);
    // Opens the key for writing, creating (and recording) it if missing.
    LONG CreateKey(HKEY root, const std::string& subkey, framework::UniqueRegKey& key);

    // Undoes every step in reverse order, writing down each one undone, then
    // removes the backup folder, the journal and the pointer; true then.
    // When a step cannot be undone (a file held open) the others still are,
    // and the backup folder, the journal and the pointer stay for the next
    // start to try again: false. Safe to call once more.
    bool RollBack(const UndoStop* stop = nullptr);
    // True once a rollback has left something to the next start.
    bool Incomplete() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return incomplete_;
    }
    // The install stands: the pointer goes first (from then on nothing is
    // undone), then the moved-aside files and the folder.
    void Commit();

    const std::string& BackupFolder() const { return backup_; }
    // The steps recorded, one line each, for the tests.
    std::vector<std::string> Steps() const;

private:
    InstallJournal(std::string backup, framework::UniqueFile file);
    bool Record(const std::string& line);
    void Finish();

    mutable std::mutex mutex_;
    std::string backup_;
    framework::UniqueFile file_;
    std::vector<std::string> steps_;
    unsigned moved_ = 0;
    bool finished_ = false;
    bool incomplete_ = false;
};

// Where the pointer lives (HKLM), for the tests.
extern const char* const kJournalKey;
extern const char* const kJournalValue;
// Beside the pointer: the backup folder's volume serial and file id.
extern const char* const kJournalFolderValue;

}  // namespace install
