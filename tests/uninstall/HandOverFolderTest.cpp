// The hand-over copy's folder: new, under a random name, in the given folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "journal/FreshFolder.h"
#include "InstallTestSupport.h"
#include "TestFiles.h"

namespace {

// Drives install::CreateFreshFolder and install::IsFreshFolderName against real temporary folders.
// One test runs with the default random source and checks only the shape of the names. Others pass
// in Draws, which replays chosen bytes and counts how often it is asked, while NameOf works out
// the name such a byte leads to. Together they let a test occupy names beforehand, predict which
// draw wins and see how many draws were spent.
constexpr const char* kPrefix = "kvu";

using install_test::Exists;
using install_test::ListTree;
using testing_support::TempDir;

TEST(CreateFreshFolder, MakesANewEmptyFolderUnderARandomNameEachTime) {
    TempDir parent;
    const std::string first = install::CreateFreshFolder(parent.path(), kPrefix);
    // A trailing backslash, as GetTempPath gives it, makes no difference.
    const std::string second = install::CreateFreshFolder(parent.path() + "\\", kPrefix);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        // Skips the parent and one separator. A doubled backslash would stay at the front of the
        // name, so the name check below would reject it.
        const std::string name = folder.substr(parent.path().size() + 1);
        EXPECT_EQ(folder, parent.path() + "\\" + name);
        EXPECT_TRUE(install::IsFreshFolderName(name, kPrefix)) << name;
    }
    // Exactly two entries also means that both folders are empty and no other attempt was left
    // behind.
    EXPECT_EQ(ListTree(parent.path()).size(), 2u);
}

// Each draw fills the buffer with one byte value, taken in turn; 0 fails.
struct Draws {
    std::vector<unsigned char> values;
    size_t taken = 0;
    bool operator()(void* buffer, unsigned long size) {
        // Past the end of the list the value is 0, so a draw too many fails instead of repeating a
        // name.
        const unsigned char value = taken < values.size() ? values[taken] : 0;
        // Counted before the failure check, so a failing draw counts too: {0x11, 0} ends with
        // taken at 2.
        ++taken;
        if (value == 0) return false;
        std::memset(buffer, value, size);
        return true;
    }
};

// The folder name a draw of value gives.
std::string NameOf(unsigned char value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string name = "kvu";
    // Sixteen equal bytes, high half first: 0x1f gives "1f" sixteen times, 32 digits in all.
    for (int i = 0; i < 16; ++i) {
        name += kDigits[value >> 4];
        name += kDigits[value & 15];
    }
    return name;
}

TEST(CreateFreshFolder, DrawsAgainOnATakenNameAFewTimesAtMost) {
    const struct {
        const char* what;
        std::vector<unsigned char> taken;  // folders made before
        std::vector<unsigned char> draws;
        int expected;  // the draw whose folder is made; -1 for none
        // Failed draws included. In the row with every name taken, the list is two longer than
        // kFolderAttempts, so stopping there shows the limit at work and not an exhausted list.
        size_t drawsUsed;
    } cases[] = {
        {"a free name", {}, {0x11}, 0, 1},
        {"two taken names", {0x11, 0x22}, {0x11, 0x22, 0x33}, 2, 3},
        {"the same taken name again", {0x11}, {0x11, 0x11, 0x44}, 2, 3},
        {"every name taken", {0x11}, std::vector<unsigned char>(install::kFolderAttempts + 2, 0x11), -1,
         static_cast<size_t>(install::kFolderAttempts)},
        {"no random at all", {}, {}, -1, 1},
        {"the random fails after a taken name", {0x11}, {0x11, 0}, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir parent;
        for (unsigned char value : c.taken) {
            const std::string folder = parent.path() + "\\" + NameOf(value);
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
            install_test::WriteText(folder + "\\mine.txt", "kept");
        }
        Draws draws{c.draws};
        // Passed by reference so that the count lands in this object; a copy would keep its own
        // and leave taken at 0 here.
        const std::string made = install::CreateFreshFolder(parent.path(), kPrefix, std::ref(draws));
        EXPECT_EQ(draws.taken, c.drawsUsed);
        if (c.expected < 0) {
            EXPECT_EQ(made, "");
        } else {
            EXPECT_EQ(made, parent.path() + "\\" + NameOf(c.draws[static_cast<size_t>(c.expected)]));
            EXPECT_TRUE(ListTree(made).empty()) << made;
        }
        // Folders that were there stay as they were; nothing else is made.
        std::vector<std::string> expectedTree;
        for (unsigned char value : c.taken) {
            expectedTree.push_back(NameOf(value));
            expectedTree.push_back(NameOf(value) + "\\mine.txt");
        }
        if (!made.empty()) expectedTree.push_back(made.substr(parent.path().size() + 1));
        // Sorted because folders were added in the order of the table, with the new one last.
        std::sort(expectedTree.begin(), expectedTree.end());
        EXPECT_EQ(ListTree(parent.path()), expectedTree);
    }
}

TEST(CreateFreshFolder, GivesUpAtOnceWhenTheParentIsMissing) {
    TempDir parent;
    // More usable draws are ready than should be needed, so a count of 1 shows that a missing
    // parent is not retried like a taken name.
    Draws draws{{0x11, 0x22, 0x33}};
    EXPECT_EQ(install::CreateFreshFolder(parent.path() + "\\missing", kPrefix, std::ref(draws)), "");
    EXPECT_EQ(draws.taken, 1u);
    EXPECT_FALSE(Exists(parent.path() + "\\missing"));
}

TEST(IsHandOverFolderName, TakesOnlyThePrefixAnd32LowerHexDigits) {
    const struct {
        std::string name;
        bool expected;
    } cases[] = {
        {"kvu" + std::string(32, '0'), true},
        {"kvu0123456789abcdef0123456789abcdef", true},
        {"kvu" + std::string(31, 'a'), false},
        {"kvu" + std::string(33, 'a'), false},
        {"kvu0123456789ABCDEF0123456789abcdef", false},
        {"kvu0123456789abcdeg0123456789abcdef", false},
        {"kvx" + std::string(32, 'a'), false},
        {"Temp", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(install::IsFreshFolderName(c.name, kPrefix), c.expected) << c.name;
}

}  // namespace
