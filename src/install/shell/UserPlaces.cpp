#include "shell/UserPlaces.h"

#include "paths/InstallPath.h"
#include "settings/ProductNames.h"

namespace install {
namespace {

constexpr const char* kUserRecord = "User";
constexpr const char* kAllUsersRecord = "AllUsers";

constexpr char kRecordSeparator = '|';

constexpr UserPlaces kAllUsers{UserPlaces::Desktop::AllUsers, /*quickLaunch=*/false, /*startProduct=*/false};

}  // namespace

UserPlaces PlacesForTokenUser(const std::string& tokenUserSid) {
    // Only SYSTEM. LocalService (S-1-5-19) and NetworkService (S-1-5-20)
    // are service accounts too, but no deployment tool starts installers as
    // either: one that does is treated as any other user.
    if (tokenUserSid == kLocalSystemSid) return kAllUsers;
    return {};
}

std::string PlacesRecord(const UserPlaces& places) {
    return places.desktop == UserPlaces::Desktop::AllUsers ? kAllUsersRecord : kUserRecord;
}

UserPlaces PlacesFromRecord(const std::optional<std::string>& record) {
    if (record && *record == kAllUsersRecord) return kAllUsers;
    return {};
}

std::string UserShortcutsRecord(const std::vector<std::string>& paths) {
    std::string record;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        if (!record.empty()) record += kRecordSeparator;
        record += path;
    }
    return record;
}

std::vector<std::string> UserShortcutsFromRecord(const std::string& record) {
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t end; start <= record.size(); start = end + 1) {
        end = record.find(kRecordSeparator, start);
        if (end == std::string::npos) end = record.size();
        if (end > start) paths.push_back(record.substr(start, end - start));
    }
    return paths;
}

RecordedPathFault JudgeRecordedShortcut(const std::string& path) {
    // The installer recorded the one spelling; any other was written by
    // someone else.
    const NormalPath normal = NormalizeDirectory(path);
    if (!normal.Ok() || normal.path != path) return RecordedPathFault::NotNormal;
    // Both shortcuts of a profile have the desktop one's name.
    if (!SamePath(path, FolderOf(path) + kDesktopShortcut)) return RecordedPathFault::NotOurName;
    return RecordedPathFault::None;
}

const char* RecordedPathFaultText(RecordedPathFault fault) {
    switch (fault) {
    case RecordedPathFault::None: return "";
    case RecordedPathFault::NotNormal: return "not an absolute path in its one spelling";
    case RecordedPathFault::NotOurName: return "not the name of a shortcut of ours";
    }
    return "";
}

}  // namespace install
