// The setup's command line, for administrators' scripts:
//   kelvo_setup.exe [/S] [/NOAUTOSTART] [/LOG=<file>] [/D=<dir>]
//   kelvo_setup.exe /?
// Switches ignore case. /D= comes last and takes the rest of the line,
// spaces included; quotes around the whole argument or around the path are
// dropped. No Windows here.
#pragma once

#include <optional>
#include <string>

namespace install {

struct SetupOptions {
    bool silent = false;
    bool noAutoStart = false;
    bool usage = false;               // /?
    std::optional<std::string> dir;   // /D=
    std::optional<std::string> log;   // /LOG=
    std::string error;                // why the line was refused; empty when fine
    bool Valid() const { return error.empty(); }
};

// args: the command line after the program's name.
SetupOptions ParseSetupOptions(const std::string& args);

// The arguments part of a full command line: the program token (quoted or
// not) and the blanks after it are dropped.
std::string ArgumentsOf(const std::string& commandLine);

}  // namespace install
