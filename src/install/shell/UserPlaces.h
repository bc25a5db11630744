// Where the install puts what belongs to a user, decided by the user the
// installer's token stands for. Deployment tools (Intune, Configuration
// Manager, Group Policy) start installers as the local system account,
// whose profile nobody logs on to: a shortcut on its desktop or in its
// Quick Launch is seen by no one, and a product started by it would run as
// SYSTEM in a session no one sees. No Windows here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace install {

struct UserPlaces {
    enum class Desktop {
        User,      // the desktop of the user the installer runs as
        AllUsers,  // the all-users (Public) desktop
    };
    Desktop desktop = Desktop::User;
    bool quickLaunch = true;   // a Quick Launch shortcut is made
    bool startProduct = true;  // the finish page may start the product
    bool operator==(const UserPlaces& o) const {
        return desktop == o.desktop && quickLaunch == o.quickLaunch && startProduct == o.startProduct;
    }
};

// The local system account's SID.
constexpr const char* kLocalSystemSid = "S-1-5-18";

// tokenUserSid: the token user's SID as text ("S-1-5-18"); empty when the
// token could not be read, which keeps a user's places.
UserPlaces PlacesForTokenUser(const std::string& tokenUserSid);

// What the uninstall entry records of them (kShortcutPlacesValue), so
// that the uninstaller, whoever runs it, removes the shortcuts from the
// places they were made in.
std::string PlacesRecord(const UserPlaces& places);
// The places an entry's record names: none recorded (an entry of an earlier
// version) or a text this version does not know, a user's own.
UserPlaces PlacesFromRecord(const std::optional<std::string>& record);

// What the uninstall entry records of the shortcuts made in a profile (the
// desktop and Quick Launch ones), by their full paths: an uninstaller run
// by another account, or by SYSTEM, finds them there and not in its own
// profile. '|' between them: no path holds one.
std::string UserShortcutsRecord(const std::vector<std::string>& paths);
std::vector<std::string> UserShortcutsFromRecord(const std::string& record);

// Why a recorded path is not one the uninstaller may delete. The record is
// read from the registry by an elevated process: it is judged, not trusted.
enum class RecordedPathFault {
    None,
    NotNormal,   // not absolute with a drive, or not in its one spelling
                 // (".", "..", "/", doubled separators, a character no name holds)
    NotOurName,  // not a shortcut name of ours (Kelvo.lnk)
};
RecordedPathFault JudgeRecordedShortcut(const std::string& path);
const char* RecordedPathFaultText(RecordedPathFault fault);

}  // namespace install
