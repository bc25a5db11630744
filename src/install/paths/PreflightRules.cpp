/*
 * Works out install folders from text alone: the earlier install directory out of an uninstall
 * command, and the product's own folders out of an install directory. No disk is looked at, so a
 * result does not mean that the folder exists.
 */
#include "paths/PreflightRules.h"

#include "paths/InstallPath.h"
#include "settings/ProductNames.h"
#include "registration/ProgramCommand.h"
#include "Text.h"

namespace install {

std::optional<std::string> PreviousInstallDir(const std::string& uninstallString) {
    const std::optional<std::string> program = LoneProgramOf(uninstallString);
    if (!program || framework::Utf16Length(*program) > kMaxPathChars) return std::nullopt;
    const std::string folder = kProductFolder;  // "\Obelin"
    std::optional<std::string> dir;
    // Each match replaces the one before, so the last one wins: "C:\Obelin\Obelin\Bin\a.exe"
    // matches at 2 and at 9 and gives "C:\Obelin".
    for (size_t at : BackslashOffsets(*program))
        if (program->compare(at, folder.size(), folder) == 0) dir = program->substr(0, at);
    return dir;
}

std::vector<std::string> FolderPrefixes(const std::string& path) {
    std::vector<std::string> prefixes;
    std::string prefix;
    size_t start = 0;
    auto part = [&](size_t end) {
        // A doubled or trailing backslash makes end equal start, so no prefix is added twice.
        if (end > start) {
            prefix += path.substr(start, end - start) + "\\";
            prefixes.push_back(prefix);
        }
        start = end + 1;
    };
    for (size_t at : BackslashOffsets(path)) part(at);
    part(path.size());
    return prefixes;
}

std::string BinFolderOf(const std::string& installDir) {
    return installDir + (EndsWithBackslash(installDir) ? "Obelin\\Bin" : "\\Obelin\\Bin");
}

std::string MainProgramOf(const std::string& installDir) {
    // "D:\" becomes "D:": the drive root gets no doubled separator.
    std::string dir = installDir;
    // In a normalised path only a drive root is three characters long.
    if (dir.size() == 3) dir.erase(2, 1);
    return dir + kMainExecutable;
}

std::string MainProgramFolderOf(const std::string& installDir) { return installDir + kProductFolder; }

}  // namespace install
