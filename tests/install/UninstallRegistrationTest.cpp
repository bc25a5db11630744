#include <gtest/gtest.h>

#include "InstallTestSupport.h"
#include "InstallTexts.h"
#include "UninstallRegistration.h"
#include "ComPtr.h"
#include "Handles.h"

namespace {

using namespace install_test;

TEST(RegisterUninstall, WritesThreeStringsWithTheirZero) {
    struct Case {
        std::string dir, icon, command;
    } const cases[] = {
        {"D:", "D:\\Obelin\\Tarnix.exe", "D:\\Obelin\\uninstall.exe"},
        {"C:\\Program Files", "C:\\Program Files\\Obelin\\Tarnix.exe",
         "C:\\Program Files\\Obelin\\uninstall.exe"},
        {"C:\\安装", "C:\\安装\\Obelin\\Tarnix.exe", "C:\\安装\\Obelin\\uninstall.exe"},
    };
    for (const Case& c : cases) {
        RecordingReporter reporter;
        EXPECT_TRUE(install::RegisterUninstall(c.dir, reporter));
        EXPECT_TRUE(reporter.shown.empty());
        const std::pair<const char*, std::string> values[] = {
            {"DisplayIcon", c.icon}, {"DisplayName", "Kelvo"}, {"UninstallString", c.command}};
        for (const auto& [name, expected] : values) {
            const auto value = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, name);
            ASSERT_TRUE(value) << name;
            EXPECT_EQ(value->text, expected) << name;
            EXPECT_EQ(value->size, expected.size() + 1) << name << ": length counts the zero";
        }
    }
}

TEST(RegisterUninstall, OverwritesValueByValueAndKeepsOthers) {
    {
        framework::UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, nullptr, 0,
                                  KEY_WRITE, nullptr, key.Receive(), nullptr),
                  ERROR_SUCCESS);
        const char other[] = "kept";
        RegSetValueExA(key.Get(), "Publisher", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                       sizeof other);
        const char old[] = "E:\\old\\Obelin\\Tarnix.exe";
        RegSetValueExA(key.Get(), "DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(old),
                       sizeof old);
    }
    RecordingReporter reporter;
    ASSERT_TRUE(install::RegisterUninstall("F:", reporter));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon")->text,
              "F:\\Obelin\\Tarnix.exe");
    const auto publisher = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "Publisher");
    ASSERT_TRUE(publisher);
    EXPECT_EQ(publisher->text, "kept");
    DeleteRegValue(HKEY_LOCAL_MACHINE, install::kUninstallKey, "Publisher");
}

TEST(RegisterUninstall, RefusesValuesThatWouldNotFit) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, install::kUninstallKey);
    RecordingReporter reporter;
    // 259 - strlen("\Obelin\uninstall.exe") + 1 characters: one too many.
    EXPECT_FALSE(install::RegisterUninstall("C:\\" + std::string(236, 'x'), reporter));
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kPathTooLong);
    EXPECT_EQ(reporter.shown[0].second, install::texts::kInstallErrorCaption);
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
}

}  // namespace
