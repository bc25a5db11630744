// Rights that folders of ours get as they are made (SDDL), instead of
// inheriting those of their parent. At a drive's root and on data drives
// Windows lets every signed-in user add to and change new subfolders.
#pragma once

namespace install {

// The backup folder and its journal, which an elevated start acts on:
// SYSTEM and Administrators only, nothing inherited.
constexpr const char* kBackupFolderSecurity = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// A product folder made outside the program folders gets what those give:
// SYSTEM and Administrators full control, Users and Authenticated Users
// read and execute (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE), nothing
// inherited. Tarnix.exe starts at every user's log-on from there.
constexpr const char* kProductFolderSecurity =
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AU)";

}  // namespace install
