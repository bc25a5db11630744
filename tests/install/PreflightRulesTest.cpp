// The preflight's path rules: what an uninstall command says about an
// earlier installation, the folders an install directory needs, and where
// the Bin folder and the product's program are.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "paths/PreflightRules.h"

namespace {

using namespace install;

TEST(PreflightRules, PreviousInstallDirIsTheTextBeforeTheLastProductFolder) {
    struct Case {
        std::string command;
        std::optional<std::string> expected;
    } const cases[] = {
        {.command = "C:\\Program Files\\Obelin\\uninstall.exe", .expected = "C:\\Program Files"},
        {.command = "D:\\Obelin\\uninstall.exe", .expected = "D:"},
        {.command = "D:\\Obelin\\Obelin\\uninstall.exe", .expected = "D:\\Obelin"},
        {.command = "E:\\Tools\\Obelin\\Obelin", .expected = "E:\\Tools\\Obelin"},
        // Nothing that names no product folder may lead to deleting files.
        {.command = "C:\\Windows\\System32\\cmd.exe", .expected = std::nullopt},
        {.command = "", .expected = std::nullopt},
        {.command = "C:\\obelin\\uninstall.exe", .expected = std::nullopt},
        {.command = "Obelin\\uninstall.exe", .expected = std::nullopt},
        // Names outside ASCII are UTF-8, whose bytes are all 0x80 or above.
        {.command = "C:\\数据Obelin.exe", .expected = std::nullopt},
        {.command = "C:\\数据\\Obelin\\uninstall.exe", .expected = "C:\\数据"},
        // Longer than any value the installer writes.
        {.command = "C:\\" + std::string(240, 'a') + "\\Obelin\\uninstall.exe", .expected = std::nullopt},
        // Quoted, as written now: the same directory as the bare form.
        {.command = "\"C:\\Program Files\\Obelin\\uninstall.exe\"", .expected = "C:\\Program Files"},
        {.command = "\"C:\\Kelvo Old\\nested\\Obelin\\uninstall.exe\"", .expected = "C:\\Kelvo Old\\nested"},
        // The quotes do not count towards the length.
        {.command = "\"C:\\" + std::string(235, 'a') + "\\Obelin\\uninstall.exe\"",
         .expected = "C:\\" + std::string(235, 'a')},
        // Not what we write: a command with arguments, an unterminated quote.
        {.command = "\"C:\\Program Files\\Obelin\\uninstall.exe\" /S", .expected = std::nullopt},
        {.command = "\"C:\\Program Files\\Obelin\\uninstall.exe", .expected = std::nullopt},
        {.command = "\"C:\\Windows\\System32\\cmd.exe\" \\Obelin\\x", .expected = std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PreviousInstallDir(c.command), c.expected) << c.command;
}

TEST(PreflightRules, FolderPrefixesNameEachFolderParentsFirst) {
    struct Case {
        std::string path;
        std::vector<std::string> expected;
    } const cases[] = {
        {.path = "C:\\Program Files",
         .expected = {"C:\\", "C:\\Program Files\\"}},
        {.path = "D:\\a\\b\\",
         .expected = {"D:\\", "D:\\a\\", "D:\\a\\b\\"}},
        {.path = "D:\\\\a\\\\b", .expected = {"D:\\", "D:\\a\\", "D:\\a\\b\\"}},
        {.path = "D:", .expected = {"D:\\"}},
        {.path = "", .expected = {}},
        {.path = "D:\\한국어\\x", .expected = {"D:\\", "D:\\한국어\\", "D:\\한국어\\x\\"}},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderPrefixes(c.path), c.expected) << c.path;
}

TEST(PreflightRules, BinFolderAndMainProgramFollowTheDirectoryForm) {
    struct Case {
        std::string dir, bin, program, folder;
    } const cases[] = {
        {.dir = "D:\\", .bin = "D:\\Obelin\\Bin", .program = "D:\\Obelin\\Tarnix.exe",
         .folder = "D:\\\\Obelin"},
        {.dir = "C:\\Program Files", .bin = "C:\\Program Files\\Obelin\\Bin",
         .program = "C:\\Program Files\\Obelin\\Tarnix.exe", .folder = "C:\\Program Files\\Obelin"},
        {.dir = "D:\\Obelin\\", .bin = "D:\\Obelin\\Obelin\\Bin",
         .program = "D:\\Obelin\\\\Obelin\\Tarnix.exe", .folder = "D:\\Obelin\\\\Obelin"},
        {.dir = "E:\\数据", .bin = "E:\\数据\\Obelin\\Bin",
         .program = "E:\\数据\\Obelin\\Tarnix.exe", .folder = "E:\\数据\\Obelin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BinFolderOf(c.dir), c.bin) << c.dir;
        EXPECT_EQ(MainProgramOf(c.dir), c.program) << c.dir;
        EXPECT_EQ(MainProgramFolderOf(c.dir), c.folder) << c.dir;
    }
}

}  // namespace
