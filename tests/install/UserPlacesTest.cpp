// Where the shortcuts go, by the account the installer runs as, and what
// the uninstall entry records of it for the uninstaller.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(UserPlaces, TheRecordOfTheProfilesShortcutsGivesTheirPathsBack) {
    const struct {
        const char* what;
        std::vector<std::string> paths;
        std::string record;
    } cases[] = {
        {"none", {}, ""},
        {"a desktop alone", {"C:\\Users\\Public\\Desktop\\Kelvo.lnk"}, "C:\\Users\\Public\\Desktop\\Kelvo.lnk"},
        {"Quick Launch and desktop, names of any script",
         {"C:\\Users\\张三\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Kelvo.lnk",
          "D:\\Profiles\\kim lee\\Desktop\\Kelvo.lnk"},
         "C:\\Users\\张三\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Kelvo.lnk|"
         "D:\\Profiles\\kim lee\\Desktop\\Kelvo.lnk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install::UserShortcutsRecord(c.paths), c.record) << c.what;
        EXPECT_EQ(install::UserShortcutsFromRecord(c.record), c.paths) << c.what;
    }
    // Empty pieces name nothing (a folder the shell did not know).
    EXPECT_EQ(install::UserShortcutsRecord({"", "C:\\a\\Kelvo.lnk", ""}), "C:\\a\\Kelvo.lnk");
    EXPECT_EQ(install::UserShortcutsFromRecord("|C:\\a\\Kelvo.lnk||"), std::vector<std::string>{"C:\\a\\Kelvo.lnk"});
}

// The record is read back by an elevated uninstaller from a value anyone
// with rights to the entry may have written: only an absolute path in its
// one spelling, to a file of our shortcut's name, may be deleted.
TEST(UserPlaces, ARecordedPathIsDeletedOnlyWhenItIsAShortcutPathOfOurs) {
    using Fault = install::RecordedPathFault;
    const std::string longFolder = "C:\\" + std::string(250, 'd');
    const struct {
        const char* what;
        std::string path;
        Fault expected;
    } cases[] = {
        {"a user's desktop", "C:\\Users\\kim\\Desktop\\Kelvo.lnk", Fault::None},
        {"Quick Launch", "C:\\Users\\kim\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Kelvo.lnk",
         Fault::None},
        {"the all-users desktop", "C:\\Users\\Public\\Desktop\\Kelvo.lnk", Fault::None},
        {"a profile of Chinese name", "C:\\Users\\张三\\Desktop\\Kelvo.lnk", Fault::None},
        {"the name in other case", "C:\\Users\\kim\\Desktop\\KELVO.LNK", Fault::None},
        {"relative", "Desktop\\Kelvo.lnk", Fault::NotNormal},
        {"a share", "\\\\server\\profiles\\kim\\Desktop\\Kelvo.lnk", Fault::NotNormal},
        {"a device path", "\\\\?\\C:\\Users\\kim\\Desktop\\Kelvo.lnk", Fault::NotNormal},
        {"a walk up", "C:\\Users\\kim\\Desktop\\..\\..\\..\\Windows\\Kelvo.lnk", Fault::NotNormal},
        {"a dot", "C:\\Users\\kim\\.\\Desktop\\Kelvo.lnk", Fault::NotNormal},
        {"forward slashes", "C:/Users/kim/Desktop/Kelvo.lnk", Fault::NotNormal},
        {"a doubled separator", "C:\\Users\\kim\\Desktop\\\\Kelvo.lnk", Fault::NotNormal},
        {"a trailing dot Windows drops", "C:\\Users\\kim\\Desktop\\Kelvo.lnk.", Fault::NotNormal},
        {"a stream", "C:\\Users\\kim\\Desktop\\Kelvo.lnk:x", Fault::NotNormal},
        {"a small drive letter", "c:\\Users\\kim\\Desktop\\Kelvo.lnk", Fault::NotNormal},
        {"empty", "", Fault::NotNormal},
        {"too long", longFolder + "\\Kelvo.lnk", Fault::NotNormal},
        {"another file", "C:\\Windows\\win.ini", Fault::NotOurName},
        {"a web link", "C:\\Users\\kim\\Desktop\\Kelvo.url", Fault::NotOurName},
        {"a longer name", "C:\\Users\\kim\\Desktop\\MyKelvo.lnk", Fault::NotOurName},
        {"a folder of our name", "C:\\Users\\kim\\Desktop\\Kelvo.lnk\\x", Fault::NotOurName},
        {"the drive's root", "C:\\", Fault::NotOurName},
    };
    for (const auto& c : cases) EXPECT_EQ(install::JudgeRecordedShortcut(c.path), c.expected) << c.what;
}

}  // namespace
