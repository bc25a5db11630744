#include "paths/EmptyDirectoryTree.h"

#include <cstdio>

#include "FileSystem.h"
#include "journal/InstallJournal.h"
#include "guards/InstallLog.h"
#include "paths/InstallPath.h"

namespace install {

namespace fs = framework::fs;

bool EmptyDirectoryTree(std::string folder, InstallJournal* journal) {
    if (folder.empty()) return true;
    if (folder.back() != '\\') folder += '\\';
    std::string pattern;
    if (!JoinPath(pattern, folder, "*.*", kMaxWalkChars)) {
        std::printf("error: path too long: %s\n", folder.c_str());
        return true;
    }
    folder.pop_back();
    // A folder that is a link, or is reached through one, leads outside the
    // tree: nothing in it is ours to empty.
    const fs::Result walkable = fs::CheckFolderName(folder);
    if (!walkable.Ok()) {
        if (walkable.fault == fs::Fault::Link) LogLine("not emptied, a link: " + folder);
        return true;
    }
    for (const fs::FolderEntry& found : fs::ListFolder(folder)) {
        std::string path;
        if (!JoinPath(path, folder + "\\", found.name, kMaxWalkChars)) {
            std::printf("error: path too long: %s\\%s\n", folder.c_str(), found.name.c_str());
            continue;
        }
        if (found.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Never followed: a link inside is left where it is, as is.
            if (!(found.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                EmptyDirectoryTree(path, journal);
            else
                LogLine("not emptied, a link: " + path);
        } else if (journal) {
            if (!journal->MoveAside(path)) std::printf("error: cannot move aside %s\n", path.c_str());
        } else if (!fs::DeleteFile(path).Ok()) {
            std::printf("error: cannot delete %s\n", path.c_str());
        }
    }
    std::fflush(stdout);
    return true;
}

}  // namespace install
