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

struct CopyStart {
    enum class Failure {
        None,
        Copy,     // the copy could not be made
        Hold,     // the copy or the original could not be opened and read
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
// checks that its size and bytes are the original's, and only then starts
// commandLine from it in folder, handles inherited; the copy is let go once
// CreateProcessW has returned.
CopyStart StartCheckedCopy(const std::string& original, const std::string& copy, std::wstring commandLine,
                           const std::string& folder, const CopyStartHooks& hooks = {});

const char* Describe(CopyStart::Failure failure);

}  // namespace install
