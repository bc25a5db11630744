// The uninstaller hands over to a copy of itself in a new folder of the
// temporary folder. Elevated, it must not start a file that a process of
// the same user without elevation could have put there: the folder gets
// rights that shut such a process out, and the copy is started only from a
// file held against change whose bytes were checked.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Handles.h"

namespace install {

// The rights of the copy's folder (SDDL): when elevated, the backup
// folder's, SYSTEM and Administrators only, nothing inherited; otherwise
// none of our own (nullptr): the user's temporary folder gives them.
const char* HandOverFolderSecurity(bool elevated);

// A file held open for reading and sharing only reading: while it is held
// nobody can write, rename or delete it.
struct HeldFile {
    enum class Fault {
        None,
        Open,      // it could not be opened
        NotImage,  // it is not the file this process runs from
    };
    std::string path;
    framework::UniqueFile file;
    Fault fault = Fault::Open;
    DWORD error = ERROR_SUCCESS;
    bool Held() const { return fault == Fault::None; }
};

HeldFile HoldFile(const std::string& path);

// Whether file is the very file mapped as image (a module of this process),
// not one with the same bytes or the same name.
bool IsMappedImage(HANDLE file, HMODULE image);

// This program's own file at path, held only when it is the file this
// process was started from: one put at its path since (the running one
// renamed away, as Windows allows) is not. From then on it cannot change.
HeldFile HoldOwnImage(const std::string& path);

struct CopyStart {
    enum class Failure {
        None,
        Copy,     // the copy could not be made
        Hold,     // the copy or the original could not be opened and read
        NotImage, // the original is not the running program's file
        Differs,  // the copy's bytes are not the original's: not started
        Start,    // CreateProcessW failed
    };
    Failure failure = Failure::Start;
    DWORD error = ERROR_SUCCESS;
    framework::UniqueHandle process, thread;
    bool Started() const { return failure == Failure::None; }
    static CopyStart Failed(Failure why, DWORD windowsError = ERROR_SUCCESS) {
        CopyStart result;
        result.failure = why;
        result.error = windowsError;
        return result;
    }
};

// Where a test steps in: after the copy is made, before it is held; and
// while it is held, checked, not yet started.
struct CopyStartHooks {
    std::function<void()> afterCopy;
    std::function<void()> whileHeld;
};

// Copies original to copy (a name that must not exist yet), opens the copy
// sharing only reading (nobody may write, rename or delete it meanwhile),
// checks that its size and bytes are those of the held original, and only
// then starts commandLine from it in folder, handles inherited; the copy and
// the original are let go once CreateProcessW has returned (the copy deletes
// the original later). The original is compared through its held handle,
// never by its name again.
CopyStart StartCheckedCopy(HeldFile original, const std::string& copy, std::wstring commandLine,
                           const std::string& folder, const CopyStartHooks& hooks = {});

const char* Describe(CopyStart::Failure failure);

}  // namespace install
