// The one home of the calls that change the machine's files and folders:
// create, move, delete, remove a folder. The installer and the uninstaller
// run elevated on machines that standard users share, and whatever such a
// user planted before (a junction, a symbolic link, a mount point) must
// never turn one of our deletes or moves onto something else.
//
// So every call here acts on a name, never through it. A name is opened
// with FILE_FLAG_OPEN_REPARSE_POINT and judged on the handle: the handle's
// own attributes (a link is a link), and the path Windows gives back for
// the handle (GetFinalPathNameByHandle), which must be the path asked for.
// The second check catches a link higher up the path, and a system that
// follows a link even when asked not to (Wine does): such a name is left
// alone and reported as a link.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Handles.h"

namespace framework::fs {

enum class Fault {
    None,
    Missing,    // nothing by that name
    Link,       // a reparse point, or a name reached through one
    ManyNames,  // a file with more than one name (hard links)
    WrongKind,  // a folder where a file was meant, or a file where a folder was
    Exists,     // something already has the name
    Failed,     // Windows refused; error says why
};

struct Result {
    Fault fault = Fault::None;
    DWORD error = ERROR_SUCCESS;  // the Windows error behind the fault
    bool Ok() const { return fault == Fault::None; }
    static Result Fail(Fault fault, DWORD error) { return {fault, error}; }
};

// A short English word for the fault, for log lines.
const char* FaultText(Fault fault);

// What stands at a name, as the name itself: a link's own attributes, not
// those of what it leads to.
struct Node {
    bool exists = false;
    DWORD attributes = 0;
    bool IsFolder() const { return exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsLink() const { return exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};
Node Look(const std::string& path);

// Whether Windows knows the handle's file by the asked (full) name: no link
// on the way, and none followed at the end (Wine follows links whatever the
// flags say; the final path shows it). Link when it does not.
Result ReachedByName(HANDLE file, const std::wstring& asked);

// Whether an existing folder is itself a link or reached through one.
// Missing when nothing is there; WrongKind for a file.
Result CheckFolderName(const std::string& path);

// A new folder, with rights given as SDDL as it is made (nullptr: inherits
// its parent's). Exists when the name is taken; nothing is ever made
// through a link standing at the name.
Result CreateFolder(const std::string& path, const char* sddl = nullptr);

// Deletes a file by its name; a read-only one too unless keepReadOnly (it
// then fails with ERROR_ACCESS_DENIED, as DeleteFile does). A name reached
// through a link is left alone (Link); a folder is WrongKind.
Result DeleteFile(const std::string& path, bool keepReadOnly = false);

// Removes an empty folder, or a folder link as the link itself, never what
// it leads to. A link the system cannot remove as a link stays (Link).
Result RemoveFolder(const std::string& path);

// Renames a file (or a file link, as the link) to a new name on the same
// volume: never replaces, never copies. Both names must be reached without
// a link.
Result MoveFile(const std::string& from, const std::string& to);

// Copies a file to a new name (never over one) in a folder reached by its
// own name: the uninstaller's copy of itself.
Result CopyToNewFile(const std::string& from, const std::string& to);

// Has Windows delete a file, or an empty folder, at the next start.
Result DeleteAtNextStart(const std::string& path);

// Creates a new file that no one else had (CREATE_NEW), for writing; share
// as CreateFile takes it.
UniqueFile CreateNewFile(const std::string& path, DWORD share, DWORD flags, Result& result);

// Opens an existing file by its name for reading, refusing a link, a name
// reached through one and, with singleName, a file with other names.
UniqueFile OpenExistingFile(const std::string& path, DWORD access, DWORD share, bool singleName, Result& result);

// Opens an existing folder by its own name (no link on the way or at the
// end) to read its rights and identity. While held it cannot be renamed or
// removed: what is judged on it stays what is used.
UniqueFile OpenFolder(const std::string& path, Result& result);

// Which file or folder a handle is: its volume's serial number and its file
// id. A folder made again under the same name is another one.
struct Identity {
    DWORD volume = 0;
    ULONGLONG file = 0;
    bool operator==(const Identity& other) const { return volume == other.volume && file == other.file; }
};
bool IdentityOf(HANDLE handle, Identity& identity);

// Whether two files, each read by its own name, hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b);

// Writes what the system still holds of a file to the disk.
Result FlushFile(const std::string& path);

// The names in a folder (not "." or ".."), with the attributes of each
// name itself.
struct FolderEntry {
    std::string name;
    DWORD attributes;
};
std::vector<FolderEntry> ListFolder(const std::string& folder);

// A drive that keeps rights: a fixed disk whose volume stores access
// control lists (no FAT, exFAT or optical medium, nothing removable).
struct DriveKind {
    bool present = false;  // a volume is there
    bool fixed = false;    // GetDriveType says DRIVE_FIXED
    bool keepsRights = false;  // FILE_PERSISTENT_ACLS
    bool Trusted() const { return present && fixed && keepsRights; }
};
// root: "X:\".
DriveKind DriveOf(const std::string& root);

}  // namespace framework::fs
