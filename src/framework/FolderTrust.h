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

// The account that runs the install. Its own SID is trusted only when no
// process of it runs below the elevation boundary: it is SYSTEM, or it owns
// the system folder already (it has the machine then; Wine, whose files are
// all the running account's, is such a system). An elevated administrator's
// folders are owned by Administrators: one owned by the account itself was
// made by one of its processes that was not elevated.
struct Installer {
    PSID sid = nullptr;
    bool trusted = false;
};

// systemFolder: the system folder's descriptor (its owner is read).
Installer JudgeInstaller(PSID user, PSECURITY_DESCRIPTOR systemFolder);

// Trusted owners: SYSTEM, Administrators, TrustedInstaller, and the
// installer when it is trusted. Any other owner, or an allow entry that gives
// anyone else more than reading and running (writing data, attributes or
// extended attributes, adding, deleting, changing rights or owner), makes the
// folder untrusted. Deny entries and entries for CREATOR OWNER (they only
// seed what a creator gets, who is then judged) are left aside; CREATOR
// GROUP's count (inherited, they go to the creator's primary group: every
// user on a domain). No DACL at all gives everyone everything.
TrustFinding JudgeDescriptor(PSECURITY_DESCRIPTOR descriptor, const Installer& installer);

// A drive's root: the same owners; the entries that apply to the root itself
// must not give anyone else the right to delete what is in it, to change its
// rights or owner (or everything, or writing in general). Adding folders is
// fine: a normal C:\ lets Authenticated Users make them, and what they make
// is theirs, never the product's folder. Whoever may delete a root's child
// may rename the product folder away and put their own in its place.
TrustFinding JudgeRootDescriptor(PSECURITY_DESCRIPTOR descriptor, const Installer& installer);

// The folder's own descriptor, read by name, against the process's account.
TrustFinding JudgeFolder(const std::string& path);
// The same on an open handle (READ_CONTROL): what is judged is what is used.
TrustFinding JudgeHandle(HANDLE handle);

// root: "X:\".
TrustFinding JudgeDriveRoot(const std::string& root);

// A folder the running account keeps as its own (its temporary folder):
// owned by it, SYSTEM, Administrators or TrustedInstaller, and nobody else
// may change it. Its own processes may, elevated or not.
TrustFinding JudgeOwnFolder(const std::string& path);

}  // namespace framework
