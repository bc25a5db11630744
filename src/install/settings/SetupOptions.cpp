/*
 * Splits the setup's command line into tokens and turns them into options. ArgumentsOf drops the
 * program's own name, and ParseSetupOptions walks what follows from left to right until the end or
 * until /D=, which takes all that remains. A bad argument sets the error text without ending the
 * walk, so a result can hold options and an error together.
 */
#include "settings/SetupOptions.h"

#include <cctype>

#include "paths/InstallPath.h"
#include "Text.h"

namespace install {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which bytes of UTF-8 text above 0x7F would be
    // where char is signed; hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Unquoted(std::string text) {
    // Two characters at least, so that a single quote is not taken for both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "X:\..." or "\\server\share\..." ('/' as well as '\'): a relative path
// would depend on where the script happens to run.
bool IsAbsolute(const std::string& path) {
    // The separator after the colon is required: "C:setup" depends on the drive's current folder
    // and is refused.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       IsSeparator(path[2]);
    const bool share = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
    return drive || share;
}

}  // namespace

std::string ArgumentsOf(const std::string& commandLine) {
    size_t at = 0;
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    if (at < commandLine.size() && commandLine[at] == '"') {
        // A quote that is never closed takes the whole line as the program's name and leaves no
        // arguments.
        const size_t close = commandLine.find('"', at + 1);
        at = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
    }
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    return commandLine.substr(at);
}

SetupOptions ParseSetupOptions(const std::string& args) {
    SetupOptions options;
    size_t at = 0;
    while (at < args.size()) {
        while (at < args.size() && IsBlank(args[at])) ++at;
        if (at >= args.size()) break;
        // A token ends at a blank outside quotes.
        size_t end = at;
        // Quotes may open in the middle of a token, so /LOG="my log.txt" stays one token.
        bool quoted = false;
        for (; end < args.size() && (quoted || !IsBlank(args[end])); ++end)
            if (args[end] == '"') quoted = !quoted;
        const std::string token = Unquoted(args.substr(at, end - at));
        // The name keeps its '=', so "/D=" matches while a bare "/D" is an unknown argument. Only
        // the name is put in capitals; the value keeps its spelling.
        const std::string name = Upper(token.substr(0, token.find('=') == std::string::npos ? token.size()
                                                                                              : token.find('=') + 1));
        if (name == "/D=") {
            // The rest of the line, spaces and all.
            std::string rest = args.substr(at);
            while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
            rest = Unquoted(rest);
            std::string dir = Unquoted(rest.substr(3));
            if (dir.empty() || !IsAbsolute(dir)) options.error = "/D= needs an absolute path";
            // Characters as Windows counts them (UTF-16 units), not bytes.
            else if (framework::Utf16Length(dir) > kMaxPathChars)
                options.error = "/D= path longer than 259 characters";
            // Kept even when the path was refused, so Valid has to be asked before dir is used.
            options.dir = dir;
            break;
        }
        if (name == "/S") options.silent = true;
        else if (name == "/NOAUTOSTART") options.noAutoStart = true;
        else if (name == "/?") options.usage = true;
        else if (name == "/LOG=") {
            // An empty name, quoted or not, is a bad line, as an empty /D= is.
            const std::string file = Unquoted(token.substr(5));
            if (!file.empty()) options.log = file;
            else if (options.error.empty()) options.error = "/LOG= needs a file name";
        } else if (options.error.empty()) options.error = "unknown argument: " + token;
        // The token began at a character that is no blank, so end lies beyond at and the walk
        // always moves forward.
        at = end;
    }
    return options;
}

}  // namespace install
