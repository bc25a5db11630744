// Command lines that Windows reads to start a program: the Run value, the
// uninstall entry's commands. No Windows here.
#pragma once

#include <optional>
#include <string>

namespace install {

// A command line split into its program and what follows it.
struct ProgramCommand {
    std::string program;
    std::string arguments;  // without the blanks that separate them
};

// The program in quotes, then the arguments: Windows reads an unquoted
// "C:\My Apps\x.exe" as C:\My.exe with arguments, and anyone who can make
// that file gets it run.
std::string QuotedCommand(const std::string& program, const std::string& arguments = {});

// A quoted program ("C:\My Apps\x.exe" /S) or a bare one (C:\My Apps\x.exe,
// as earlier versions wrote it: a bare command is one path, spaces and all,
// with no arguments). Nothing for an empty text, an unterminated or empty
// quote, a quote glued to more text, or a bare text holding a quote.
std::optional<ProgramCommand> ParseProgramCommand(const std::string& command);

// One argument of a command line, quoted so that Windows' reading of it
// (CommandLineToArgvW, the C runtime) gives it back whole: backslashes
// before the closing quote are doubled, so "D:\" stays a drive's root and
// does not escape the quote. Nothing for a text holding a quote, which no
// path can.
std::optional<std::string> QuotedArgument(const std::string& argument);

// The program of a command that has no arguments, quoted or bare: what the
// Run value and the uninstall entry's UninstallString hold.
std::optional<std::string> LoneProgramOf(const std::string& command);

}  // namespace install
