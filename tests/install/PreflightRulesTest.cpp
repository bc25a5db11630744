// The preflight's path rules: what an uninstall command says about an
// earlier installation, the folders an install directory needs, and where
// the Bin folder and the product's program are.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PreflightRules.h"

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
        // 0x81 0x5C is one GBK character: its second byte starts no folder.
        {.command = "C:\\\x81\x5C" "Obelin.exe", .expected = std::nullopt},
        {.command = "C:\\\x81\x5C\\Obelin\\uninstall.exe", .expected = "C:\\\x81\x5C"},
        // Longer than any value the installer writes.
        {.command = "C:\\" + std::string(240, 'a') + "\\Obelin\\uninstall.exe", .expected = std::nullopt},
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
        // The second byte 0x5C of a GBK character does not split it.
        {.path = "D:\\\x81\x5C\\x", .expected = {"D:\\", "D:\\\x81\x5C\\", "D:\\\x81\x5C\\x\\"}},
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
        {.dir = "E:\\\x81\x5C", .bin = "E:\\\x81\x5C\\Obelin\\Bin",
         .program = "E:\\\x81\x5C\\Obelin\\Tarnix.exe", .folder = "E:\\\x81\x5C\\Obelin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BinFolderOf(c.dir), c.bin) << c.dir;
        EXPECT_EQ(MainProgramOf(c.dir), c.program) << c.dir;
        EXPECT_EQ(MainProgramFolderOf(c.dir), c.folder) << c.dir;
    }
}

}  // namespace
