// Where the shortcuts go, by the account the installer runs as, and what
// the uninstall entry records of it for the uninstaller.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/UserPlaces.h"

namespace {

using install::UserPlaces;
using Desktop = UserPlaces::Desktop;

constexpr UserPlaces kUser{Desktop::User, /*quickLaunch=*/true, /*startProduct=*/true};
constexpr UserPlaces kAllUsers{Desktop::AllUsers, /*quickLaunch=*/false, /*startProduct=*/false};

TEST(UserPlaces, OnlyTheLocalSystemAccountGetsTheAllUsersPlaces) {
    const struct {
        const char* who;
        std::string sid;
        UserPlaces expected;
    } cases[] = {
        {.who = "the local system account", .sid = "S-1-5-18", .expected = kAllUsers},
        {.who = "an administrator", .sid = "S-1-5-21-3623811015-3361044348-30300820-500", .expected = kUser},
        {.who = "a user of the domain", .sid = "S-1-5-21-1004336348-1177238915-682003330-1104", .expected = kUser},
        {.who = "Wine's user", .sid = "S-1-5-21-0-0-0-1000", .expected = kUser},
        // Service accounts that no deployment tool uses: a user's places.
        {.who = "LocalService", .sid = "S-1-5-19", .expected = kUser},
        {.who = "NetworkService", .sid = "S-1-5-20", .expected = kUser},
        // Near misses of SYSTEM's SID are someone else.
        {.who = "S-1-5-180", .sid = "S-1-5-180", .expected = kUser},
        {.who = "S-1-5-18-1", .sid = "S-1-5-18-1", .expected = kUser},
        {.who = "S-1-5-1", .sid = "S-1-5-1", .expected = kUser},
        {.who = "a token that could not be read", .sid = "", .expected = kUser},
    };
    for (const auto& c : cases) {
        const UserPlaces got = install::PlacesForTokenUser(c.sid);
        EXPECT_EQ(got.desktop, c.expected.desktop) << c.who;
        EXPECT_EQ(got.quickLaunch, c.expected.quickLaunch) << c.who;
        EXPECT_EQ(got.startProduct, c.expected.startProduct) << c.who;
    }
}

TEST(UserPlaces, TheEntrysRecordGivesTheUninstallerThePlacesBack) {
    for (const UserPlaces& places : {kUser, kAllUsers}) {
        const std::string record = install::PlacesRecord(places);
        const UserPlaces back = install::PlacesFromRecord(record);
        EXPECT_EQ(back.desktop, places.desktop) << record;
        EXPECT_EQ(back.quickLaunch, places.quickLaunch) << record;
    }
    EXPECT_EQ(install::PlacesRecord(kAllUsers), "AllUsers");
    EXPECT_EQ(install::PlacesRecord(kUser), "User");

    // An entry of an earlier version has none; one of a later version may
    // say what this one does not know: both keep a user's places, as
    // before the record existed.
    const struct {
        const char* what;
        std::optional<std::string> record;
    } unknown[] = {
        {"no record", std::nullopt},
        {"an empty one", std::string()},
        {"another case", std::string("allusers")},
        {"a later word", std::string("AllUsers,Start")},
    };
    for (const auto& u : unknown) {
        const UserPlaces back = install::PlacesFromRecord(u.record);
        EXPECT_EQ(back.desktop, Desktop::User) << u.what;
        EXPECT_TRUE(back.quickLaunch) << u.what;
    }
}

}  // namespace
