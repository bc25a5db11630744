// The one spelling of an install directory, and what an undo read back from
// disk may touch. No Windows: both run natively and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "paths/InstallPath.h"
#include "JournalValues.h"
#include "journal/UndoScope.h"

namespace {

using namespace install;

// Slashes become backslashes, the drive letter goes upper case, empty and "." parts vanish, and
// dots and spaces are cut from the end of a name but not from its start. A ".." at the root stays
// there: in "C:\x\..\..\Windows" the first one removes x, the second finds nothing left to remove,
// and the result is C:\Windows.
TEST(NormalizeDirectory, GivesTheSpellingWindowsActsOn) {
    struct Case {
        std::string text, expected;
    } const cases[] = {
        {.text = "C:\\Apps", .expected = "C:\\Apps"},
        {.text = "C:/Apps", .expected = "C:\\Apps"},
        {.text = "c:\\Apps\\", .expected = "C:\\Apps"},
        {.text = "C:\\x\\..\\..\\Windows", .expected = "C:\\Windows"},
        {.text = "C:\\a\\.\\b\\\\c\\..", .expected = "C:\\a\\b"},
        {.text = "C:\\Apps2 ", .expected = "C:\\Apps2"},
        {.text = "C:\\Apps. . \\Sub.", .expected = "C:\\Apps\\Sub"},
        {.text = " C:\\x", .expected = ""},  // no drive first
        {.text = "C:", .expected = "C:\\"},
        {.text = "D:\\", .expected = "D:\\"},
        {.text = "D:\\..\\..", .expected = "D:\\"},
        {.text = "C:\\ lead", .expected = "C:\\ lead"},  // leading spaces stay
        // Names outside GBK, as UTF-8 (Korean, Thai, an emoji).
        {.text = "C:\\한국어\\ภาษาไทย. ", .expected = "C:\\한국어\\ภาษาไทย"},
        {.text = "c:/\U0001F600/x", .expected = "C:\\\U0001F600\\x"},
    };
    for (const Case& c : cases) {
        const NormalPath normal = NormalizeDirectory(c.text);
        EXPECT_EQ(normal.path, c.expected) << c.text;
        // An empty expected path stands for a refusal, so Ok() has to agree with whether a path
        // came back.
        EXPECT_EQ(normal.Ok(), !c.expected.empty()) << c.text;
    }
}

// The exact fault is checked, not just the refusal. "C:Apps" is refused because it depends on the
// current directory of the drive, and a colon past the drive because it would name a stream. "..."
// and " . " are bad names since cutting their trailing dots and spaces leaves nothing.
TEST(NormalizeDirectory, RefusesWhatNamesNoFolder) {
    struct Case {
        std::string text;
        DirectoryFault fault;
    } const cases[] = {
        {.text = "", .fault = DirectoryFault::NotAbsolute},
        {.text = "Apps", .fault = DirectoryFault::NotAbsolute},
        {.text = "\\\\server\\share", .fault = DirectoryFault::NotAbsolute},
        {.text = "\\\\?\\C:\\Apps", .fault = DirectoryFault::NotAbsolute},
        {.text = "1:\\Apps", .fault = DirectoryFault::NotAbsolute},
        {.text = "C:Apps", .fault = DirectoryFault::NotAbsolute},
        {.text = "C:\\a<b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a>b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a\"b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a|b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a?b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a*b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a:b", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a\tb", .fault = DirectoryFault::BadCharacter},
        {.text = "C:\\a\\...\\b", .fault = DirectoryFault::BadName},
        {.text = "C:\\a\\ . \\b", .fault = DirectoryFault::BadName},
        {.text = "C:\\" + std::string(257, 'a'), .fault = DirectoryFault::TooLong},
        // The limit counts UTF-16 units as Windows does, not bytes: 256
        // three-byte letters fit, 129 emoji (two units each) do not.
        {.text = "C:\\" + [] { std::string s; for (int i = 0; i < 129; ++i) s += "\U0001F600"; return s; }(),
         .fault = DirectoryFault::TooLong},
    };
    for (const Case& c : cases) {
        const NormalPath normal = NormalizeDirectory(c.text);
        EXPECT_EQ(normal.fault, c.fault) << c.text;
        // A refusal must hand back no partial path that a caller could use by mistake.
        EXPECT_EQ(normal.path, "") << c.text;
    }
    // Shows the last length that fits: "C:\" takes 3 units, so 256 letters make 259, while the 257
    // letters refused above make 260 and the 129 emoji 261.
    std::string korean;
    for (int i = 0; i < 256; ++i) korean += "한";
    EXPECT_TRUE(NormalizeDirectory("C:\\" + korean).Ok()) << "259 characters, 771 bytes";
    // Long text that folds to a short path is fine.
    EXPECT_TRUE(NormalizeDirectory("C:\\" + std::string(300, 'a') + "\\..\\Apps").Ok());
}

TEST(NormalizeDirectory, SameAndBelowIgnoreCaseAndSpelling) {
    EXPECT_TRUE(SamePath("c:/apps/", "C:\\Apps"));
    EXPECT_TRUE(SamePath("C:\\x\\..\\Apps", "C:\\APPS"));
    EXPECT_FALSE(SamePath("C:\\Apps", "C:\\Apps2"));
    // Both sides normalize to an empty path, yet two refused directories must not count as the
    // same one.
    EXPECT_FALSE(SamePath("", ""));
    EXPECT_TRUE(IsBelow("C:\\Apps\\Obelin", "C:\\Apps"));
    // A drive root already ends in a backslash, so adding another before comparing prefixes would
    // miss this case.
    EXPECT_TRUE(IsBelow("C:\\Apps\\Obelin", "C:\\"));
    // The match has to end at a separator: "C:\Apps" is a plain prefix of "C:\Apps2\Obelin" but
    // not its parent. A directory is not below itself either.
    EXPECT_FALSE(IsBelow("C:\\Apps2\\Obelin", "C:\\Apps"));
    EXPECT_FALSE(IsBelow("C:\\Apps", "C:\\Apps"));
    EXPECT_TRUE(SamePath("C:\\한국어\\X", "c:\\한국어\\x"));
    EXPECT_FALSE(SamePath("C:\\한국어", "C:\\한국"));
}

// A scope shaped like one install. Trees cover a directory and what lies under it, while files,
// folders and keys match only the entry itself: C:\Apps may be removed as a folder, but a file
// directly inside it stays out of reach.
UndoScope ProductLike() {
    UndoScope scope;
    scope.trees = {"C:\\Apps\\Obelin"};
    scope.files = {"C:\\Users\\Public\\Desktop\\Kelvo.lnk"};
    scope.folders = {"C:\\", "C:\\Apps\\"};
    // The check receives the previous value recorded in the journal, so a line with the right key
    // and name is still refused when its old text is some other program.
    scope.values = {{"HKLM", "Software\\Run", "Tarnix.exe",
                     [](const std::string& previous) {
                         return IsNoneOrPathValue(previous, "C:\\Apps\\Obelin\\Tarnix.exe");
                     }}};
    scope.keys = {{"HKLM", "Software\\Uninstall\\Mertak2"}};
    return scope;
}

// Journal lines are tab-separated: F and D carry one path, M a path and its place in the backup
// folder, V a root, key, name and previous value, K a root and key. Paths are normalized before
// matching, so "Tarnix.exe." is inside, while "Obelin\..\..\windows" folds to C:\windows and is
// outside. An extra field refuses the whole line.
TEST(UndoScope, OnlyStepsAnInstallCanHaveMadeAreInside) {
    const std::string backup = "C:\\KelvoSetupBackup-00112233445566778899aabbccddeeff";
    struct Case {
        std::string line;
        bool inside;
    } const cases[] = {
        {.line = "F\tC:\\Apps\\Obelin\\Bin\\kcore.dll", .inside = true},
        {.line = "F\tc:\\apps\\obelin\\Tarnix.exe.", .inside = true},
        {.line = "D\tC:\\Apps\\Obelin", .inside = true},
        {.line = "D\tC:\\Apps\\", .inside = true},
        {.line = "F\tC:\\Users\\Public\\Desktop\\Kelvo.lnk", .inside = true},
        {.line = "M\tC:\\Apps\\Obelin\\a.dll\t" + backup + "\\12", .inside = true},
        {.line = "V\tHKLM\tSoftware\\Run\tTarnix.exe\t-", .inside = true},
        {.line = "V\tHKLM\tsoftware\\run\tTarnix.exe\t" + install_test::JournalSz("C:\\Apps\\Obelin\\Tarnix.exe"), .inside = true},
        {.line = "K\tHKLM\tSoftware\\Uninstall\\Mertak2", .inside = true},

        {.line = "F\tC:\\windows\\win.ini", .inside = false},
        {.line = "F\tC:\\Apps\\Obelin\\..\\..\\windows\\win.ini", .inside = false},
        {.line = "F\tC:\\Apps\\Obelin2\\a.dll", .inside = false},
        {.line = "F\tC:\\Apps\\a.dll", .inside = false},
        {.line = "F\tC:\\Apps\\Obelin\\a.dll:stream", .inside = false},
        {.line = "F\t\\\\?\\C:\\Apps\\Obelin\\a.dll", .inside = false},
        {.line = "D\tC:\\Windows", .inside = false},
        {.line = "M\tC:\\windows\\system32\\x.dll\t" + backup + "\\1", .inside = false},
        {.line = "M\tC:\\Apps\\Obelin\\a.dll\tC:\\Temp\\x.dll", .inside = false},
        {.line = "M\tC:\\Apps\\Obelin\\a.dll\t" + backup + "\\..\\x", .inside = false},
        {.line = "V\tHKLM\tSoftware\\Run\tEvil\t-", .inside = false},
        {.line = "V\tHKLM\tSoftware\\Run\tTarnix.exe\t" + install_test::JournalSz("C:\\evil.exe"), .inside = false},
        {.line = "V\tHKLM\tSoftware\\Run\tTarnix.exe\t2:" + install_test::JournalSz("C:\\Apps\\Obelin\\Tarnix.exe").substr(2),
         .inside = false},
        {.line = "V\tHKCU\tSoftware\\Run\tTarnix.exe\t-", .inside = false},
        {.line = "K\tHKLM\tSoftware\\Uninstall", .inside = false},
        {.line = "F\tC:\\Apps\\Obelin\\a.dll\textra", .inside = false},
        {.line = "", .inside = false},
    };
    const UndoScope scope = ProductLike();
    for (const Case& c : cases) {
        // An empty result means the step is inside the scope; other text goes into the failure
        // message.
        const std::string outside = StepOutsideScope(c.line, scope, backup);
        EXPECT_EQ(outside.empty(), c.inside) << c.line << " -> " << outside;
    }
}

// A value is a decimal type, a colon and lower-case hex pairs, possibly none.
TEST(UndoScope, ValuesReadBackAsTheyWereWritten) {
    unsigned long type = 0;
    std::string bytes;
    ASSERT_TRUE(ParseJournalValue("4:01000000", type, bytes));
    EXPECT_EQ(type, 4u);
    // The explicit length keeps the three zero bytes, which would otherwise end the string after
    // its first byte.
    EXPECT_EQ(bytes, std::string("\x01\0\0\0", 4));
    ASSERT_TRUE(ParseJournalValue("1:", type, bytes));
    // The four bytes of the previous parse must be gone, as the same string is reused.
    EXPECT_EQ(bytes, "");
    // "-" means no value elsewhere in the journal but is not a value itself. "1:0" has half a
    // byte, "1:0A" an upper-case digit, and 12345678901 exceeds the 4294967295 that a 32-bit
    // registry type can hold.
    for (const char* bad : {"", "-", ":00", "1:0", "1:0G", "1:0A", "x:00", "12345678901:00"})
        EXPECT_FALSE(ParseJournalValue(bad, type, bytes)) << bad;
}

// A killed reinstall's journal holds the Run value and UninstallString as
// they were: bare from an earlier version, or quoted from this one.
TEST(UndoScope, EarlierCommandsMayBeBareOrQuoted) {
    // The space in the path is what makes quoting matter: unquoted, a command line could be split
    // after "C:\Kelvo".
    const std::string program = "C:\\Kelvo Old\\Obelin\\Tarnix.exe";
    struct Case {
        const char* what;
        std::string previous;
        bool command, path;  // IsNoneOrCommandValue, IsNoneOrPathValue
    } const cases[] = {
        {.what = "none", .previous = "-", .command = true, .path = true},
        {.what = "bare", .previous = install_test::JournalSz(program), .command = true, .path = true},
        {.what = "quoted", .previous = install_test::JournalSz("\"" + program + "\""), .command = true, .path = false},
        {.what = "quoted, spelt otherwise", .previous = install_test::JournalSz("\"c:\\kelvo old\\obelin\\tarnix.exe.\""),
         .command = true, .path = false},
        {.what = "quoted with arguments", .previous = install_test::JournalSz("\"" + program + "\" /evil"),
         .command = false, .path = false},
        {.what = "unterminated quote", .previous = install_test::JournalSz("\"" + program), .command = false,
         .path = false},
        {.what = "another program, quoted", .previous = install_test::JournalSz("\"C:\\Kelvo Old\\evil.exe\""),
         .command = false, .path = false},
        {.what = "another type", .previous = "2:" + install_test::JournalSz(program).substr(2), .command = false,
         .path = false},
        {.what = "bytes after the zero", .previous = install_test::JournalSz("\"" + program + "\"") + "4100",
         .command = false, .path = false},
    };
    // The two checks differ only for the quoted rows: a command may be the bare path or exactly
    // that path in quotes, a path value only the bare form. Text after the closing quote is
    // refused, and so is the row ending in "4100", an "A" behind the terminating zero, so
    // comparing only up to the first zero would not be enough. The "2:" row keeps the same hex and
    // changes just the type.
    for (const Case& c : cases) {
        EXPECT_EQ(IsNoneOrCommandValue(c.previous, program), c.command) << c.what;
        EXPECT_EQ(IsNoneOrPathValue(c.previous, program), c.path) << c.what;
    }
}

}  // namespace
