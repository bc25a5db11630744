// Command lines Windows runs (the Run value, the uninstall entry's commands):
// how we write them and how the quoted and the bare form are read back; and
// who may start the product on the finish page.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

#include <optional>
#include <string>

#include "registration/ProgramCommand.h"
#include "Text.h"
#include "shell/StartRule.h"

namespace {

using namespace install;

// Both expected fields hold text when a command is read and both are nullopt when it is refused.
// An empty arguments string therefore means a program without arguments, which is a different
// result from a refusal.
TEST(ProgramCommand, QuotedOrBareProgramIsReadBackWithItsArguments) {
    struct Case {
        const char* what;
        std::string command;
        std::optional<std::string> program, arguments;
    } const cases[] = {
        {.what = "quoted", .command = "\"D:\\Obelin\\Tarnix.exe\"", .program = "D:\\Obelin\\Tarnix.exe", .arguments = ""},
        {.what = "quoted with spaces", .command = "\"C:\\My Apps\\Obelin\\Tarnix.exe\"",
         .program = "C:\\My Apps\\Obelin\\Tarnix.exe", .arguments = ""},
        {.what = "quoted with arguments", .command = "\"C:\\My Apps\\Obelin\\uninstall.exe\" /S",
         .program = "C:\\My Apps\\Obelin\\uninstall.exe", .arguments = "/S"},
        {.what = "blanks before the arguments", .command = "\"C:\\a.exe\" \t /S /x",
         .program = "C:\\a.exe", .arguments = "/S /x"},
        {.what = "blanks after the quote alone", .command = "\"C:\\a.exe\"  ", .program = "C:\\a.exe", .arguments = ""},
        // Earlier versions wrote the bare path, spaces and all: one program.
        {.what = "bare", .command = "D:\\Obelin\\Tarnix.exe", .program = "D:\\Obelin\\Tarnix.exe", .arguments = ""},
        {.what = "bare with spaces", .command = "C:\\Program Files\\Obelin\\uninstall.exe",
         .program = "C:\\Program Files\\Obelin\\uninstall.exe", .arguments = ""},
        {.what = "outside ASCII", .command = "\"C:\\数据 目录\\Obelin\\Tarnix.exe\" /S",
         .program = "C:\\数据 目录\\Obelin\\Tarnix.exe", .arguments = "/S"},
        // Refused: nothing a reader could act on.
        {.what = "empty", .command = "", .program = std::nullopt, .arguments = std::nullopt},
        {.what = "unterminated quote", .command = "\"C:\\My Apps\\Obelin\\Tarnix.exe",
         .program = std::nullopt, .arguments = std::nullopt},
        {.what = "empty quote", .command = "\"\" /S", .program = std::nullopt, .arguments = std::nullopt},
        {.what = "quote glued to more text", .command = "\"C:\\My\"Apps\\x.exe",
         .program = std::nullopt, .arguments = std::nullopt},
        {.what = "bare text holding a quote", .command = "C:\\My \"Apps\"\\x.exe",
         .program = std::nullopt, .arguments = std::nullopt},
        {.what = "blank before the quote", .command = " \"C:\\a.exe\"", .program = std::nullopt,
         .arguments = std::nullopt},
    };
    // Each command goes through both readers, ParseProgramCommand and LoneProgramOf, so the one
    // table also pins how the two agree.
    for (const Case& c : cases) {
        const std::optional<ProgramCommand> parsed = ParseProgramCommand(c.command);
        // The result is turned into an optional string before comparing, so a refused command
        // compares as nullopt instead of being dereferenced.
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->program) : std::nullopt, c.program) << c.what;
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->arguments) : std::nullopt, c.arguments) << c.what;
        // The Run value and UninstallString hold a program alone.
        const bool lone = c.arguments && c.arguments->empty();
        // The expected value follows from the row: "C:\a.exe" with two trailing blanks still
        // yields C:\a.exe, because its arguments are empty, while the row ending in /S yields
        // nullopt although it parses. A refused command yields nullopt here too.
        EXPECT_EQ(LoneProgramOf(c.command), lone ? c.program : std::nullopt) << c.what;
    }
}

// The writer and the reader are each held to the same literal command. A plain round trip would
// let a mistake shared by both cancel out. With empty arguments the command ends at the closing
// quote, with no blank after it.
TEST(ProgramCommand, WrittenQuotedAndReadBackTheSame) {
    struct Case {
        std::string program, arguments, command;
    } const cases[] = {
        {.program = "C:\\My Apps\\Obelin\\Tarnix.exe", .arguments = "", .command = "\"C:\\My Apps\\Obelin\\Tarnix.exe\""},
        {.program = "D:\\Obelin\\uninstall.exe", .arguments = "/S", .command = "\"D:\\Obelin\\uninstall.exe\" /S"},
        {.program = "E:\\한국어\\Obelin\\Tarnix.exe", .arguments = "", .command = "\"E:\\한국어\\Obelin\\Tarnix.exe\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedCommand(c.program, c.arguments), c.command);
        const std::optional<ProgramCommand> back = ParseProgramCommand(c.command);
        // A failed ASSERT leaves the test here, since the next lines dereference the result.
        ASSERT_TRUE(back) << c.command;
        EXPECT_EQ(back->program, c.program);
        EXPECT_EQ(back->arguments, c.arguments);
    }
}

// The installer runs elevated: only the user's own token may start the product.
TEST(StartRule, TheInstallerStartsTheProductItselfOnlyWithoutAdministratorRights) {
    // When the shell reports Started, the step is Done whatever the rights. After NoShell or
    // Failed the elevated flag alone decides: true gives LeaveUnstarted, false gives StartItself.
    struct Case {
        ShellStart shell;
        bool elevated;
        StartStep expected;
    } const cases[] = {
        {.shell = ShellStart::Started, .elevated = true, .expected = StartStep::Done},
        {.shell = ShellStart::Started, .elevated = false, .expected = StartStep::Done},
        {.shell = ShellStart::NoShell, .elevated = true, .expected = StartStep::LeaveUnstarted},
        {.shell = ShellStart::Failed, .elevated = true, .expected = StartStep::LeaveUnstarted},
        {.shell = ShellStart::NoShell, .elevated = false, .expected = StartStep::StartItself},
        {.shell = ShellStart::Failed, .elevated = false, .expected = StartStep::StartItself},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepAfterShell(c.shell, c.elevated), c.expected)
            << "shell " << static_cast<int>(c.shell) << ", elevated " << c.elevated;
}

// Each argument the uninstaller hands its copy comes back whole from the way
// Windows splits a command line, whatever path it is.
TEST(ProgramCommand, AQuotedArgumentComesBackWhole) {
    struct Case {
        const char* what;
        std::string argument;
        // Empty means the exact quoted form is not compared for that row; the argument must still
        // come back whole from the split on Windows.
        std::string quoted;
    } const cases[] = {
        {.what = "a drive's root", .argument = "D:\\", .quoted = "\"D:\\\\\""},
        {.what = "a drive", .argument = "D:", .quoted = "\"D:\""},
        {.what = "trailing backslashes", .argument = "C:\\a b\\\\", .quoted = "\"C:\\a b\\\\\\\\\""},
        {.what = "spaces", .argument = "C:\\My Apps\\x", .quoted = "\"C:\\My Apps\\x\""},
        {.what = "backslashes inside", .argument = "\\\\host\\share", .quoted = "\"\\\\host\\share\""},
        {.what = "outside GBK", .argument = "C:\\\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80\\", .quoted = ""},
        {.what = "a switch with a path", .argument = "/LOG=C:\\logs\\", .quoted = "\"/LOG=C:\\logs\\\\\""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> quoted = install::QuotedArgument(c.argument);
        ASSERT_TRUE(quoted) << c.what;
        if (!c.quoted.empty()) {
            EXPECT_EQ(*quoted, c.quoted) << c.what;
        }
#ifdef _WIN32
        // As the copy reads it: program, then the argument, then another.
        const std::wstring line = framework::Wide("prog.exe " + *quoted + " 42");
        int count = 0;
        wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_TRUE(args) << c.what;
        EXPECT_EQ(count, 3) << c.what << ": " << *quoted;
        // EXPECT_EQ on the count does not stop the test, so this check keeps args[1] and args[2]
        // from being read past the end.
        if (count >= 3) {
            EXPECT_EQ(framework::Utf8(args[1]), c.argument) << c.what << ": " << *quoted;
            EXPECT_EQ(framework::Utf8(args[2]), "42") << c.what;
        }
        // CommandLineToArgvW returns the pointers and their strings in one block, so a single
        // LocalFree releases it, and only after the comparisons above have read from it.
        LocalFree(args);
#endif
    }
    // A quote inside the argument is refused with nullopt, not escaped.
    EXPECT_FALSE(install::QuotedArgument("C:\\a\"b")) << "no path holds a quote";
}

}  // namespace
