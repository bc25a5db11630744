/*
 * Runs install::EmptyDirectoryTree on real temporary folders and compares what is left with an
 * expected listing. MakeTree builds a nested tree with files at several depths, some with awkward
 * attributes, and kFoldersOnly is what must remain of it. The tests then vary one condition each:
 * a trailing backslash, nothing to delete, a locked file and an overlong name. In all of them the
 * call returns true, even when a file had to stay.
 */
#include <gtest/gtest.h>

#include "paths/EmptyDirectoryTree.h"
#include "InstallTestSupport.h"
#include "TestFiles.h"
#include "ComPtr.h"
#include "Handles.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

void MakeTree(const std::string& root) {
    // Parents come before their children, since CreateDirectoryA makes only the last level of a
    // path.
    for (const char* dir : {"\\a", "\\a\\b", "\\a\\b\\c", "\\empty", "\\only", "\\only\\dirs"})
        CreateDirectoryA((root + dir).c_str(), nullptr);
    for (const char* file : {"\\top.txt", "\\a\\one.dll", "\\a\\b\\two.dat", "\\a\\b\\c\\three.sys"})
        WriteText(root + file, file);
    // DeleteFileA refuses a read-only file, so the walk has to clear that attribute first.
    SetFileAttributesA((root + "\\a\\one.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((root + "\\a\\b\\two.dat").c_str(),
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

const std::vector<std::string> kFoldersOnly = {"a",     "a\\b",  "a\\b\\c",
                                               "empty", "only", "only\\dirs"};

TEST(EmptyDirectoryTree, DeletesEveryFileAndKeepsEveryFolder) {
    for (const char* suffix : {"", "\\"}) {
        TempDir temp;
        MakeTree(temp.path());
        EXPECT_TRUE(install::EmptyDirectoryTree(temp.path() + suffix));
        EXPECT_EQ(ListTree(temp.path()), kFoldersOnly) << "with suffix '" << suffix << "'";
    }
}

TEST(EmptyDirectoryTree, FoldersWithoutFilesAndMissingFoldersChangeNothing) {
    TempDir temp;
    CreateDirectoryA((temp.path() + "\\x").c_str(), nullptr);
    CreateDirectoryA((temp.path() + "\\x\\y").c_str(), nullptr);
    EXPECT_TRUE(install::EmptyDirectoryTree(temp.path()));
    EXPECT_TRUE(install::EmptyDirectoryTree(temp.path() + "\\absent"));
    EXPECT_EQ(ListTree(temp.path()), (std::vector<std::string>{"x", "x\\y"}));
}

TEST(EmptyDirectoryTree, FileInUseStaysAndTheRestGoes) {
    TempDir temp;
    MakeTree(temp.path());
    const std::string busy = temp.path() + "\\a\\b\\two.dat";
    // Sharing is for reading only, so deletion fails while this handle is open.
    framework::UniqueFile open(CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open);
    EXPECT_TRUE(install::EmptyDirectoryTree(temp.path()));
    open.Reset();
    auto expected = kFoldersOnly;
    expected.push_back("a\\b\\two.dat");
    // The listing is compared in order, and the added name belongs after "a\b\c", not at the end.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListTree(temp.path()), expected);
}

TEST(EmptyDirectoryTree, NamesLongerThanTheWalkAllowsAreLeftAlone) {
    TempDir temp;
    // A folder whose files' full names pass 199 characters.
    const std::string deep = temp.path() + "\\" + std::string(190 - temp.path().size(), 'd');
    // The full name is always 191 characters, whatever the temporary folder's length, so "\short"
    // brings it to 197 and "\long-name.txt" to 205.
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    WriteText(deep + "\\short", "x");                       // 197 characters: deleted
    WriteText(deep + "\\long-name.txt", "x");               // 205 characters: left
    WriteText(temp.path() + "\\near.txt", "x");
    EXPECT_TRUE(install::EmptyDirectoryTree(temp.path()));
    const std::string folder = deep.substr(temp.path().size() + 1);
    EXPECT_EQ(ListTree(temp.path()),
              (std::vector<std::string>{folder, folder + "\\long-name.txt"}));
}

}  // namespace
