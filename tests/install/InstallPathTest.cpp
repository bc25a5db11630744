/*
 * Checks the path rules of the installer and the product names and links built on them. The path
 * tests cover cutting a trailing backslash, joining under a length limit, splitting off a folder,
 * and judging whether a path from the install list may be used. That judgement is tested twice:
 * first as a plain yes or no, then with the class of fault and the name that caused it, and the
 * two answers must agree. Paths are UTF-8, so several rows carry names outside ASCII to show that
 * bytes and characters are not mixed up.
 */
#include <gtest/gtest.h>

#include <string>

#include "paths/InstallPath.h"
#include "settings/ProductNames.h"

namespace {

using namespace install;

// Both overloads, the one for a string and the one for a zero-terminated buffer, run over the same
// rows and must agree. Of two trailing backslashes one stays, and a drive root becomes the bare
// drive, so that "D:" plus "\Obelin" later gives a path with a single backslash.
TEST(InstallPath, CutTrailingBackslashCutsOneOnly) {
    struct Case {
        std::string dir, expected;
    } const cases[] = {
        {.dir = "D:\\", .expected = "D:"},
        {.dir = "C:\\Program Files\\", .expected = "C:\\Program Files"},
        {.dir = "C:\\Program Files", .expected = "C:\\Program Files"},
        {.dir = "C:\\a\\\\", .expected = "C:\\a\\"},
        {.dir = "", .expected = ""},
        // Names outside ASCII: UTF-8 bytes are all 0x80 or above.
        {.dir = "C:\\한국어", .expected = "C:\\한국어"},
        {.dir = "C:\\한국어\\", .expected = "C:\\한국어"},
    };
    for (const Case& c : cases) {
        std::string s = c.dir;
        CutTrailingBackslash(s);
        EXPECT_EQ(s, c.expected) << "string form of " << c.dir;
        char buffer[kMaxPathChars + 1];
        s = c.dir;
        // std::string::copy writes no terminating zero, so the next line has to add it before the
        // buffer form can find the end.
        s.copy(buffer, s.size());
        buffer[s.size()] = '\0';
        CutTrailingBackslash(buffer);
        EXPECT_EQ(std::string(buffer), c.expected) << "buffer form of " << c.dir;
    }
}

// The directory has 250 characters, so tails of 7, 9 and 10 characters give 257, 259 and 260,
// which places the limit of kMaxPathChars at 259. The last row joins nothing at all and is still
// refused, because 250 characters alone exceed kMaxWalkChars.
TEST(InstallPath, JoinPathRefusesWhatWouldNotFit) {
    const std::string dir(250, 'a');
    struct Case {
        std::string tail;
        size_t max;
        bool fits;
    } const cases[] = {
        {.tail = "\\Obelin", .max = kMaxPathChars, .fits = true},     // 257
        {.tail = "\\Obelin\\a", .max = kMaxPathChars, .fits = true},  // 259
        {.tail = "\\Obelin\\ab", .max = kMaxPathChars, .fits = false},  // 260
        {.tail = "", .max = kMaxWalkChars, .fits = false},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(JoinPath(out, dir, c.tail, c.max), c.fits) << c.tail;
        // A refused join must leave the output as it was, so a caller never goes on with a path
        // cut short.
        EXPECT_EQ(out, c.fits ? dir + c.tail : "untouched") << c.tail;
    }
}

// A usable path starts with a backslash and has a real name after each one. Dots are a problem
// only where they make up a whole name or end it: ".config" and "a..b" pass, while ".." and "..."
// do not.
TEST(InstallPath, ListPathsMustStayBelowTheInstallDirectory) {
    struct Case {
        const char* src;
        bool safe;
    } const cases[] = {
        {"\\Obelin", true},
        {"\\Obelin\\Bin\\x.dll", true},
        {"\\Obelin\\.config", true},
        {"\\Obelin\\a..b", true},
        {"Obelin", false},             // no leading backslash
        {"\\", false},
        {"\\..", false},
        {"\\Obelin\\..\\..\\Windows", false},
        {"\\Obelin\\...", false},      // Windows drops the dots
        {"\\Obelin\\. ", false},
        {"\\Obelin\\.\\x", false},
        {"\\Obelin\\\\x", false},      // "\\x" would be a UNC or root path
        {"\\C:\\Windows", false},
        {"\\Obelin\\x.dll:stream", false},
        {"\\Obelin/../x", false},
        {"\\Obelin\\", false},
        {"", false},
        {"\\Obelin\\数据", true},
        {"\\Obelin\\数据\\..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeListPath(c.src), c.safe) << c.src;
}

// Names Windows refuses, or changes as it creates them, would fail an
// install half-way on every machine: each is refused with its class and the
// name at fault; what Windows takes as spelt passes.
TEST(InstallPath, ListNamesAreNamesWindowsCreatesAsSpelt) {
    using F = ListPathFault;
    // These two lie on either side of the limit for a single name: 255 units pass and 256 are too
    // long.
    const std::string longest(255, 'x'), tooLong(256, 'x');
    std::string chinese255;
    // The character takes three bytes in UTF-8 but one unit in UTF-16, so 255 of them pass
    // although they fill 765 bytes. A check that counted bytes would refuse this name.
    for (int i = 0; i < 255; ++i) chinese255 += "数";
    const struct {
        std::string src;
        ListPathFault fault;
        std::string name;
    } cases[] = {
        {"\\Obelin\\Release Notes.txt", F::None, ""},
        {"\\Obelin\\C# Guide.pdf", F::None, ""},
        {"\\Obelin\\ leading blank", F::None, ""},
        {"\\Obelin\\CONFIG.SYS", F::None, ""},
        {"\\Obelin\\COM10", F::None, ""},
        {"\\Obelin\\LPT0.txt", F::None, ""},
        {"\\Obelin\\" + longest, F::None, ""},
        {"\\Obelin\\" + chinese255, F::None, ""},  // 255 UTF-16 units, 765 bytes
        {"\\Obelin\\a*b.txt", F::BadCharacter, "a*b.txt"},
        {"\\Obelin\\a?b", F::BadCharacter, "a?b"},
        {"\\Obelin\\<x>", F::BadCharacter, "<x>"},
        {"\\Obelin\\a|b", F::BadCharacter, "a|b"},
        {"\\Obelin\\say \"hi\"", F::BadCharacter, "say \"hi\""},
        {"\\Obelin\\tab\there", F::BadCharacter, "tab\there"},
        {"\\Obe\x01lin\\x", F::BadCharacter, "Obe\x01lin"},
        {"\\Obelin\\notes.", F::TrailingDot, "notes."},
        {"\\Obelin \\x.txt", F::TrailingDot, "Obelin "},
        {"\\Obelin\\NUL", F::DeviceName, "NUL"},
        {"\\Obelin\\nul.txt", F::DeviceName, "nul.txt"},
        {"\\Obelin\\Con", F::DeviceName, "Con"},
        {"\\Obelin\\aux.tar.gz", F::DeviceName, "aux.tar.gz"},
        {"\\Obelin\\PRN \\x", F::TrailingDot, "PRN "},
        {"\\Obelin\\COM1", F::DeviceName, "COM1"},
        {"\\Obelin\\lpt9.log", F::DeviceName, "lpt9.log"},
        {"\\COM3\\x", F::DeviceName, "COM3"},
        {"\\Obelin\\" + tooLong, F::TooLong, tooLong},
        {"\\Obelin\\" + chinese255 + "数", F::TooLong, chinese255 + "数"},
        // Leaving the install directory is named first, whatever else is wrong.
        {"\\Obelin\\a*b\\..\\x", F::Escapes, ".."},
    };
    // Where several rules apply, the rows fix which one is reported: "PRN " counts as a name with
    // a bad ending, not as a device name, and a path that climbs out is reported as such even if
    // an earlier name holds a star.
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(CheckListPath(c.src, &name), c.fault) << c.src;
        if (c.fault != F::None) {
            // The name is the single path component at fault, not the whole path, and it is
            // compared only when there is a fault.
            EXPECT_EQ(name, c.name) << c.src;
            EXPECT_STRNE(ListPathFaultText(c.fault), "") << c.src;
        }
        EXPECT_EQ(IsSafeListPath(c.src), c.fault == F::None) << c.src;
    }
}

// The backslash itself is dropped, so a file in a drive root gives "D:" and not "D:\". A path
// without a backslash gives an empty string.
TEST(InstallPath, FolderOfIsEverythingBeforeTheLastBackslash) {
    EXPECT_EQ(FolderOf("D:\\Obelin\\Tarnix.exe"), "D:\\Obelin");
    EXPECT_EQ(FolderOf("D:\\Tarnix.exe"), "D:");
    EXPECT_EQ(FolderOf("Tarnix.exe"), "");
    EXPECT_EQ(FolderOf("D:\\数据.exe"), "D:");
}

TEST(ProductNames, ShortcutDirectoryLosesOneTrailingBackslash) {
    EXPECT_EQ(ShortcutInstallDir("D:\\"), "D:");
    EXPECT_EQ(ShortcutInstallDir("C:\\Program Files\\"), "C:\\Program Files");
    EXPECT_EQ(ShortcutInstallDir("C:\\Program Files"), "C:\\Program Files");
}

TEST(ProductNames, WebLinksLieOnTheProductSite) {
    const auto links = ProductWebLinks("https://site.example");
    const char* const expected[][2] = {
        {"\\访问Kelvo官网.url", "https://site.example"},
        {"\\帮助中心.url", "https://site.example/helpCenter/com_introduce.html"},
        {"\\意见反馈.url", "https://site.example/obj/leaveMsg_list.asp"},
        {"\\Norvane开放平台.url", "https://site.example/obj/flatform_login.asp"},
    };
    // This has to be an ASSERT: the loop below indexes expected by the size of links, and a longer
    // list would read past the table.
    ASSERT_EQ(links.size(), std::size(expected));
    for (size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].fileName, expected[i][0]);
        EXPECT_EQ(links[i].address, expected[i][1]);
    }
}

}  // namespace
