// The setup's command line as scripts and shells write it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/SetupOptions.h"

namespace {

using install::ParseSetupOptions;

// /S and /D= are accepted in either case. Quotes may stand round the path alone or round the whole
// switch: both forms give the same dir without its quotes, and blanks after the closing quote are
// dropped.
TEST(SetupOptions, SwitchesAndTheDirectoryAsScriptsWriteThem) {
    struct Case {
        std::string args;
        bool silent, noAutoStart, usage;
        // An option that was not given stays nullopt, which differs from an empty string, so the
        // table can tell a line without /D= from one that names a directory.
        std::optional<std::string> dir, log;
    } const cases[] = {
        {.args = "", .silent = false, .noAutoStart = false, .usage = false, .dir = {}, .log = {}},
        {.args = "/S", .silent = true, .noAutoStart = false, .usage = false, .dir = {}, .log = {}},
        {.args = "/s /noautostart", .silent = true, .noAutoStart = true, .usage = false, .dir = {}, .log = {}},
        {.args = "/?", .silent = false, .noAutoStart = false, .usage = true, .dir = {}, .log = {}},
        {.args = "/S /D=C:\\Program Files\\Kelvo Apps", .silent = true, .noAutoStart = false, .usage = false,
         .dir = "C:\\Program Files\\Kelvo Apps", .log = {}},
        {.args = "/S /d=\"C:\\Program Files\\Kelvo\"", .silent = true, .noAutoStart = false, .usage = false,
         .dir = "C:\\Program Files\\Kelvo", .log = {}},
        {.args = "/S \"/D=C:\\Program Files\\Kelvo\"  ", .silent = true, .noAutoStart = false, .usage = false,
         .dir = "C:\\Program Files\\Kelvo", .log = {}},
        {.args = "  /LOG=\"C:\\logs\\kelvo setup.log\" /S /D=D:\\", .silent = true, .noAutoStart = false,
         .usage = false, .dir = "D:\\", .log = "C:\\logs\\kelvo setup.log"},
        {.args = "/S /D=\\\\server\\apps", .silent = true, .noAutoStart = false, .usage = false,
         .dir = "\\\\server\\apps", .log = {}},
        // Everything after /D= is the path, even what looks like a switch.
        // Made canonical later, by the preflight: here only absolute or not.
        {.args = "/S /D=C:/Apps", .silent = true, .noAutoStart = false, .usage = false, .dir = "C:/Apps",
         .log = {}},
        {.args = "/D=C:\\a /S", .silent = false, .noAutoStart = false, .usage = false, .dir = "C:\\a /S",
         .log = {}},
    };
    for (const Case& c : cases) {
        const install::SetupOptions o = ParseSetupOptions(c.args);
        // Checked first, with the parser's error printed, so a line refused by mistake shows its
        // reason beside the field mismatches that follow.
        EXPECT_TRUE(o.Valid()) << c.args << ": " << o.error;
        EXPECT_EQ(o.silent, c.silent) << c.args;
        EXPECT_EQ(o.noAutoStart, c.noAutoStart) << c.args;
        EXPECT_EQ(o.usage, c.usage) << c.args;
        EXPECT_EQ(o.dir, c.dir) << c.args;
        EXPECT_EQ(o.log, c.log) << c.args;
    }
}

TEST(SetupOptions, BadLinesAreRefusedWithAReason) {
    const std::string tooLong = "/S /D=C:\\" + std::string(257, 'a');
    // The element type is spelled out because the list mixes string literals with a std::string,
    // and a plain braced list of both has no type to deduce.
    for (const std::string& args : std::initializer_list<std::string>{"/X", "/S /quiet", "S", "/S /D=", "/S /D=\"\"", "/S /D=Obelin",
                                   "/S /D=C:Obelin", "/S /D=\\Obelin", "/LOG=", "/LOG=\"\"", "/S /LOG=\"\" /D=D:\\",
                                   tooLong}) {
        const install::SetupOptions o = ParseSetupOptions(args);
        EXPECT_FALSE(o.Valid()) << args;
        // A refusal has to carry a reason as well: Valid() being false with an empty error would
        // leave nothing to show for it.
        EXPECT_FALSE(o.error.empty()) << args;
    }
    EXPECT_TRUE(ParseSetupOptions("/S /D=C:\\" + std::string(256, 'a')).Valid()) << "259 characters fit";
}

// The limit counts characters as Windows does, not the bytes of UTF-8.
TEST(SetupOptions, TheLengthLimitCountsCharactersNotBytes) {
    std::string chinese, fits = "C:\\", over = "C:\\";
    for (int i = 0; i < 100; ++i) chinese += "安";  // 300 bytes, 100 characters
    EXPECT_TRUE(ParseSetupOptions("/S /D=C:\\" + chinese).Valid()) << "100 Chinese characters";
    for (int i = 0; i < 256; ++i) fits += "装";
    EXPECT_TRUE(ParseSetupOptions("/S /D=" + fits).Valid()) << "259 characters, 771 bytes";
    over = fits + "装";
    EXPECT_FALSE(ParseSetupOptions("/S /D=" + over).Valid()) << "260 characters";
    // A character beyond the basic plane is two units.
    const std::string astral = "C:\\" + std::string(254, 'a') + "\xF0\x9F\x98\x80";  // 257 + 2
    EXPECT_TRUE(ParseSetupOptions("/S /D=" + astral).Valid()) << "259 units";
    // Counted as code points this would be 3 + 254 + 1 + 1 = 259 and would pass; its refusal shows
    // that the pair counts as two.
    EXPECT_FALSE(ParseSetupOptions("/S /D=" + astral + "a").Valid()) << "260 units";
}

// A quoted program name ends at its closing quote, so the blank inside it does not start the
// arguments; an unquoted one ends at the first blank. Blanks before the name and between it and
// the arguments are dropped, and a line with nothing more gives an empty string.
TEST(SetupOptions, ArgumentsFollowTheProgramName) {
    struct Case {
        std::string line, args;
    } const cases[] = {
        {.line = "\"C:\\Users\\me\\Downloads\\kelvo setup.exe\" /S /D=C:\\x", .args = "/S /D=C:\\x"},
        {.line = "kelvo_setup.exe", .args = ""},
        {.line = "kelvo_setup.exe   /?", .args = "/?"},
        {.line = "  \"kelvo_setup.exe\"", .args = ""},
    };
    for (const Case& c : cases) EXPECT_EQ(install::ArgumentsOf(c.line), c.args) << c.line;
}

}  // namespace
