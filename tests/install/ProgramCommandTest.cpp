// Command lines Windows runs (the Run value, the uninstall entry's commands):
// how we write them and how the quoted and the bare form are read back; and
// who may start the product on the finish page.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ProgramCommand.h"
#include "StartRule.h"

namespace {

using namespace install;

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
    for (const Case& c : cases) {
        const std::optional<ProgramCommand> parsed = ParseProgramCommand(c.command);
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->program) : std::nullopt, c.program) << c.what;
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->arguments) : std::nullopt, c.arguments) << c.what;
        // The Run value and UninstallString hold a program alone.
        const bool lone = c.arguments && c.arguments->empty();
        EXPECT_EQ(LoneProgramOf(c.command), lone ? c.program : std::nullopt) << c.what;
    }
}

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
        ASSERT_TRUE(back) << c.command;
        EXPECT_EQ(back->program, c.program);
        EXPECT_EQ(back->arguments, c.arguments);
    }
}

// The installer runs elevated: only the user's own token may start the product.
TEST(StartRule, TheInstallerStartsTheProductItselfOnlyWithoutAdministratorRights) {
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

}  // namespace
