// Path rules of the install preflight, free of Windows so that they are
// tested natively too. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace install {

// The install directory of an earlier installation from its uninstall
// command, quoted (as we write it now) or bare (as earlier versions did):
// the program's text before its last "\Obelin". Nothing when the command
// has arguments, names no product folder or is too long to have been ours;
// the preflight deletes files on the strength of this value, so a doubtful
// one is no earlier installation at all.
std::optional<std::string> PreviousInstallDir(const std::string& uninstallString);

// "C:\a\b" -> "C:\", "C:\a\", "C:\a\b\": each folder of the path, parents
// first, each ending in a backslash. Empty parts are skipped.
std::vector<std::string> FolderPrefixes(const std::string& path);

// The product's Bin folder below an install directory, with or without
// its trailing backslash.
std::string BinFolderOf(const std::string& installDir);

// The program the finish page starts, and the folder it starts in.
std::string MainProgramOf(const std::string& installDir);
std::string MainProgramFolderOf(const std::string& installDir);

}  // namespace install
