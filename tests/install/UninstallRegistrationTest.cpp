/*
 * Writes the product's uninstall entry into the test prefix's registry and reads it back byte by
 * byte. The tests hand a directory, a size in bytes and settings to RegisterUninstall or, one
 * level down, give the value list from UninstallValues to WriteUninstallValues with a key opened
 * by the test. ReadRaw and ValueNames then look at the entry independently, while Sz and Dword
 * build the bytes it should hold. The tests share one key in the 32-bit view of
 * HKEY_LOCAL_MACHINE, so those that depend on an empty entry delete it first.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "InstallTestSupport.h"
#include "InstallTraces.h"
#include "InstallTexts.h"
#include "registration/UninstallRegistration.h"
#include "settings/ProductNames.h"
#include "ComPtr.h"
#include "Handles.h"
#include "TestFiles.h"
#include "Text.h"

namespace {

using namespace install_test;
using testing_support::Hex;

// A value as stored: its type and its bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<unsigned char> bytes;
};

// Reads through the wide call, which returns strings as they are stored; the ANSI one would
// convert them to the code page and hide a wrong encoding. Gives nullopt when the key or the value
// is missing.
std::optional<RawValue> ReadRaw(const char* name) {
    framework::UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Receive()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    // Room for the values these tests expect. A longer one makes the query fail and reads as
    // nullopt, not as a shortened value.
    value.bytes.resize(4096);
    auto size = static_cast<DWORD>(value.bytes.size());
    if (RegQueryValueExW(key.Get(), framework::Wide(name).c_str(), nullptr, &value.type, value.bytes.data(),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The query has set size to the bytes it stored, so this cuts off the unused rest, which would
    // otherwise count in the comparison.
    value.bytes.resize(size);
    return value;
}

std::vector<std::string> ValueNames() {
    std::vector<std::string> names;
    framework::UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Receive()) !=
        ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Set again on every round: the call takes the buffer's size here and overwrites it with
        // the length of the name, without its zero. Left alone, a short name would make the next
        // longer one fail and end the list early.
        DWORD length = sizeof name;
        if (RegEnumValueA(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    // The registry promises no order of enumeration, so the names are sorted and callers sort
    // theirs before comparing.
    std::sort(names.begin(), names.end());
    return names;
}

// A string's bytes count its terminating zero.
// Text as Windows stores it: UTF-16LE with its zero.
RawValue Sz(const std::string& text) {
    const std::string bytes = framework::Utf16LeBytes(text);
    return {REG_SZ, std::vector<unsigned char>(bytes.begin(), bytes.end())};
}
RawValue Dword(DWORD number) {
    std::vector<unsigned char> bytes(sizeof number);
    std::memcpy(bytes.data(), &number, sizeof number);
    return {REG_DWORD, bytes};
}

// Other settings than the build's own: the entry takes what it is given.
install::InstallSettings Settings(const std::string& version, uint16_t major, uint16_t minor, const std::string& url,
                                  bool allUsers = false) {
    install::InstallSettings settings{{version, major, minor, url}, {}};
    if (allUsers) settings.places = install::PlacesForTokenUser(install::kLocalSystemSid);
    return settings;
}

// The tail is appended as it stands, so it has to bring its own leading separator.
std::string ShellFile(int csidl, const char* tail) {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return framework::Utf8(folder) + tail;
}

// The entry these tests write is gone before and after each.
class RegisterUninstall : public testing::Test {
protected:
    testing_support::PrefixLeftAsFound prefix_;
};
using WriteUninstallValues = RegisterUninstall;

TEST_F(RegisterUninstall, WritesEveryValueWithItsTypeAndExactBytes) {
    const install::InstallSettings build = BuildSettings();
    // Where this account's shortcuts go, and the local system account's.
    const std::string user = ShellFile(CSIDL_APPDATA, install::kQuickLaunchShortcut) + "|" +
                             ShellFile(CSIDL_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string allUsers = ShellFile(CSIDL_COMMON_DESKTOPDIRECTORY, install::kDesktopShortcut);
    // Had the shell returned no folder, the string would hold the bare tails, and the comparison
    // could pass on paths that lead nowhere.
    ASSERT_NE(user.find(":\\"), std::string::npos) << user;
    struct Case {
        std::string dir;
        uint64_t bytes;
        std::string icon, command, folder;
        // Bytes divided by 1024 and rounded up: 0 gives 0, 1 and 1024 both give 1, and 1025 gives
        // 2.
        DWORD kilobytes;
        install::InstallSettings settings;
        std::string places;  // the record of them
        std::string shortcuts;  // the profile's shortcuts' record
    } const cases[] = {
        {"D:", 0, "D:\\Obelin\\Tarnix.exe", "D:\\Obelin\\uninstall.exe", "D:\\Obelin", 0, build, "User", user},
        {"C:\\Program Files", 1, "C:\\Program Files\\Obelin\\Tarnix.exe",
         "C:\\Program Files\\Obelin\\uninstall.exe", "C:\\Program Files\\Obelin", 1,
         Settings("2.7.1.9", 2, 7, "https://other.example"), "User", user},
        {"C:\\安装", 1024, "C:\\安装\\Obelin\\Tarnix.exe", "C:\\安装\\Obelin\\uninstall.exe",
         "C:\\安装\\Obelin", 1, Settings("65535", 65535, 0, "https://k.example", true), "AllUsers", allUsers},
        {"E:\\Kelvo", 1025, "E:\\Kelvo\\Obelin\\Tarnix.exe", "E:\\Kelvo\\Obelin\\uninstall.exe",
         "E:\\Kelvo\\Obelin", 2, build, "User", user},
        // 5 GB and a byte: more than 32 bits of bytes.
        {"F:", (uint64_t{5} << 30) + 1, "F:\\Obelin\\Tarnix.exe", "F:\\Obelin\\uninstall.exe",
         "F:\\Obelin", 5 * 1024 * 1024 + 1, build, "User", user},
        // More kilobytes than a DWORD holds: the largest it can.
        {"G:", uint64_t{1} << 52, "G:\\Obelin\\Tarnix.exe", "G:\\Obelin\\uninstall.exe", "G:\\Obelin",
         0xFFFFFFFF, build, "User", user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // Starting from no entry lets the comparison of names at the end prove that this run wrote
        // all of them; otherwise a value left by the row before could stand in for a missing one.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0);
        RecordingReporter reporter;
        EXPECT_TRUE(install::RegisterUninstall(c.dir, c.bytes, c.settings, reporter));
        EXPECT_TRUE(reporter.shown.empty());
        const std::pair<const char*, RawValue> expected[] = {
            {"DisplayIcon", Sz(c.icon)},
            {"DisplayName", Sz("Kelvo")},
            // Commands Windows runs: the program quoted, spaces or not.
            {"UninstallString", Sz("\"" + c.command + "\"")},
            {"DisplayVersion", Sz(c.settings.release.version)},
            {"VersionMajor", Dword(c.settings.release.major)},
            {"VersionMinor", Dword(c.settings.release.minor)},
            {"Publisher", Sz("Kelvo")},
            {"InstallLocation", Sz(c.folder)},
            {"EstimatedSize", Dword(c.kilobytes)},
            {"URLInfoAbout", Sz(c.settings.release.url)},
            {"QuietUninstallString", Sz("\"" + c.command + "\" /S")},
            {"NoModify", Dword(1)},
            {"NoRepair", Dword(1)},
            {"KelvoShortcutPlaces", Sz(c.places)},
            {"KelvoUserShortcuts", Sz(c.shortcuts)},
        };
        std::vector<std::string> names;
        for (const auto& [name, want] : expected) {
            names.push_back(name);
            const auto got = ReadRaw(name);
            // Stops the test here, because the next lines dereference the optional.
            ASSERT_TRUE(got) << name << " missing";
            EXPECT_EQ(got->type, want.type) << name;
            // Compared as hex so that a failure shows the bytes themselves, including a missing
            // zero or a wrong encoding that printed text would hide.
            EXPECT_EQ(Hex(got->bytes), Hex(want.bytes)) << name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(ValueNames(), names) << "the entry holds these values and no others";
    }
}

TEST_F(RegisterUninstall, OverwritesValueByValueAndKeepsOthers) {
    {
        framework::UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, nullptr, 0,
                                  KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.Receive(), nullptr),
                  ERROR_SUCCESS);
        // A value that is not among those the installer writes. It shows that registering again
        // updates the existing key and does not delete and recreate it.
        const char other[] = "kept";
        RegSetValueExA(key.Get(), "Comments", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                       sizeof other);
        const char old[] = "E:\\old\\Obelin\\Tarnix.exe";
        RegSetValueExA(key.Get(), "DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(old),
                       sizeof old);
        const DWORD oldSize = 7;
        RegSetValueExA(key.Get(), "EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&oldSize),
                       sizeof oldSize);
    }
    RecordingReporter reporter;
    ASSERT_TRUE(install::RegisterUninstall("F:", 4096, BuildSettings(), reporter));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon")->text,
              "F:\\Obelin\\Tarnix.exe");
    // 4096 bytes are 4 kilobytes, which also differs from the 7 put there before, so an old value
    // left in place would be noticed.
    EXPECT_EQ(Hex(ReadRaw("EstimatedSize")->bytes), Hex(Dword(4).bytes));
    const auto comments = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "Comments");
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->text, "kept");
    DeleteRegValue(HKEY_LOCAL_MACHINE, install::kUninstallKey, "Comments");
}

TEST_F(RegisterUninstall, RefusesValuesThatWouldNotFit) {
    // Without this, an entry from elsewhere could make the last check fail although the refused
    // call wrote nothing.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0);
    RecordingReporter reporter;
    // 259 - strlen("\Obelin\uninstall.exe") + 1 characters: one too many.
    EXPECT_FALSE(install::RegisterUninstall("C:\\" + std::string(236, 'x'), 0, BuildSettings(), reporter));
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kPathTooLong);
    EXPECT_EQ(reporter.shown[0].second, install::texts::kInstallErrorCaption);
    // The display name is short and would have fitted by itself, so its absence shows that the
    // length is judged before anything is written.
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
}

TEST_F(WriteUninstallValues, FalseWhenAValueCannotBeWritten) {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0);
    // This handle may write, and it stays open through the whole test: the calls further down use
    // it to show that a failure comes from the value, not from the key.
    framework::UniqueRegKey created;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                              nullptr, created.Receive(), nullptr),
              ERROR_SUCCESS);
    const auto values = install::UninstallValues("D:", 2048, BuildSettings());
    ASSERT_FALSE(values.empty());

    // A key opened for reading takes no value at all.
    framework::UniqueRegKey readOnly;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, readOnly.Receive()),
              ERROR_SUCCESS);
    EXPECT_FALSE(install::WriteUninstallValues(readOnly.Get(), values));
    // The names are read back as well, because the false result alone would not show that the
    // entry stayed empty.
    EXPECT_TRUE(ValueNames().empty());

    // One value the registry refuses (its name is longer than 16383
    // characters): false, and the others are written all the same.
    const std::string tooLong(20000, 'n');
    std::vector<install::UninstallValue> oneBad = values;
    // Inserted second, with good values on both sides: a loop that stopped at the first failure
    // would leave the later ones unwritten, and the count below would fall short.
    oneBad.insert(oneBad.begin() + 1, {tooLong.c_str(), REG_SZ, "x", 0});
    EXPECT_FALSE(install::WriteUninstallValues(created.Get(), oneBad));
    EXPECT_EQ(ValueNames().size(), values.size());
    // The same handle takes the good list without complaint, over values that are already there,
    // so replacing a value counts as success.
    EXPECT_TRUE(install::WriteUninstallValues(created.Get(), values));
}

}  // namespace
