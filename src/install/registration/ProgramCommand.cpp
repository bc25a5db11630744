#include "registration/ProgramCommand.h"

#include <utility>

namespace install {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string QuotedCommand(const std::string& program, const std::string& arguments) {
    std::string command = "\"" + program + "\"";
    if (!arguments.empty()) command += " " + arguments;
    return command;
}

std::optional<ProgramCommand> ParseProgramCommand(const std::string& command) {
    if (command.empty()) return std::nullopt;
    if (command[0] != '"') {
        // A file name cannot hold a quote: such a text is no path of ours.
        if (command.find('"') != std::string::npos) return std::nullopt;
        return ProgramCommand{command, {}};
    }
    const size_t close = command.find('"', 1);
    if (close == std::string::npos || close == 1) return std::nullopt;
    size_t rest = close + 1;
    // Windows glues "a"b into one word; we never write that.
    if (rest < command.size() && !IsBlank(command[rest])) return std::nullopt;
    while (rest < command.size() && IsBlank(command[rest])) ++rest;
    return ProgramCommand{command.substr(1, close - 1), command.substr(rest)};
}

std::optional<std::string> LoneProgramOf(const std::string& command) {
    std::optional<ProgramCommand> parsed = ParseProgramCommand(command);
    if (!parsed || !parsed->arguments.empty()) return std::nullopt;
    return std::move(parsed->program);
}

std::optional<std::string> QuotedArgument(const std::string& argument) {
    if (argument.find('"') != std::string::npos) return std::nullopt;
    // Backslashes are plain except in a run that ends at a quote: there each
    // pair reads as one. Only the run at the end meets our closing quote.
    size_t trailing = 0;
    while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == '\\') ++trailing;
    return "\"" + argument + std::string(trailing, '\\') + "\"";
}

}  // namespace install
