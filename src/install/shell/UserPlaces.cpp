#include "shell/UserPlaces.h"

namespace install {
namespace {

constexpr const char* kUserRecord = "User";
constexpr const char* kAllUsersRecord = "AllUsers";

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

}  // namespace install
