// Programs started as a standard user would start them. Wine runs every
// program as an elevated administrator; the tests hand the program under
// test a token of the same user that carries no administrator's rights.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace testing_support {

// A primary token without an administrator's rights, as UAC gives a
// standard session: the process's linked (not elevated) token where it has
// one, else its own, restricted further with the Administrators group
// deny-only and no privilege but change-notify. Null when it cannot be made.
framework::UniqueHandle LimitedToken();

// Starts commandLine with LimitedToken(); the process, null when it did not
// start.
framework::UniqueHandle StartLimited(const std::string& commandLine);

// The exit code of process once it ends, or -1 when it has not ended within
// milliseconds (it is then ended).
int WaitForExit(HANDLE process, DWORD milliseconds);

}  // namespace testing_support
