// Whether a folder is one that only administrators can change. An elevated
// install into a folder that a standard user owns or may write to hands
// them what the installer puts there: Tarnix.exe starts at every log-on.
#pragma once

#include <windows.h>

#include <string>

namespace framework {

struct TrustFinding {
    bool trusted = false;
    std::string why;  // for the log, when not trusted
};

// Trusted owners: SYSTEM, Administrators, TrustedInstaller, and installer
// (the account that runs the install: a folder it owns is its own). Any
// other owner, or an allow entry that gives anyone else the right to write,
// add, delete or change rights or owner, makes the folder untrusted. Deny
// entries and entries for CREATOR OWNER (they only seed what a creator
// gets) are left aside; no DACL at all gives everyone everything.
TrustFinding JudgeDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID installer);

// The folder's own descriptor, read by name, against the process's user.
TrustFinding JudgeFolder(const std::string& path);

}  // namespace framework
