// Opening a file for writing by a name someone else may have prepared. The
// installer runs elevated and writes its log wherever /LOG= says, often into
// a folder every user can write to: a name there that is a link to another
// file (a symbolic link, a junction on the way, a second hard link) would
// have it overwrite that file with an administrator's rights.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace framework::fs {

enum class LogMode { Replace, Append };

enum class OpenRefusal {
    None,
    ReparsePoint,  // the name itself is a symbolic link or another reparse point
    ManyNames,     // the file has more than one name (hard links)
    Elsewhere,     // the file lies at another path than the one asked for: a link on the way
    WindowsError,  // Windows refused the open, the check or the truncation: see error
};

struct OpenedFile {
    UniqueFile file;  // open for writing when refusal is None
    OpenRefusal refusal = OpenRefusal::WindowsError;
    DWORD error = ERROR_SUCCESS;
    bool Ok() const { return refusal == OpenRefusal::None; }
    // The name leads to a file other than the one it names.
    bool NameRefused() const { return refusal != OpenRefusal::None && refusal != OpenRefusal::WindowsError; }
};

// Opens (creating when missing) the file at path for writing, shared for
// reading and writing (the uninstaller's copy appends to the log its
// starter holds). Checked on the handle, before one byte is written: not a
// reparse point, one name only, and the file Windows opened lies where path
// says. Only then an existing file is emptied (Replace) or kept (Append).
// On a refusal nothing is changed: a file this call created is deleted
// through its handle, never by name; an existing one keeps every byte.
OpenedFile OpenFileForLog(const std::string& path, LogMode mode);

// The path made absolute as Windows would (GetFullPathNameW): the current
// folder for a relative one, "." and ".." resolved. Empty when it cannot be.
std::string FullPath(const std::string& path);

const char* Describe(OpenRefusal refusal);

}  // namespace framework::fs
