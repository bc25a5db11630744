/*
 * Clears a folder and its subfolders of files but leaves the folders themselves in place. With a
 * journal each file is handed to it to be moved aside; without one it is deleted. A file that
 * fails is reported and the walk goes on.
 */
#include "EmptyDirectoryTree.h"

#include <cstdio>

#include "InstallJournal.h"
#include "InstallPath.h"
#include "Utf8Api.h"

namespace install {

bool EmptyDirectoryTree(std::string folder, InstallJournal* journal) {
    if (folder.empty()) return true;
    if (folder.back() != '\\') folder += '\\';
    std::string pattern;
    if (!JoinPath(pattern, folder, "*.*", kMaxWalkChars)) {
        std::printf("error: path too long: %s\n", folder.c_str());
        return true;
    }
    // ListFolder adds its own separator, so "C:\T" and "C:\T\" both reach it as "C:\T".
    folder.pop_back();
    for (const framework::u8::FolderEntry& found : framework::u8::ListFolder(folder)) {
        std::string path;
        if (!JoinPath(path, folder + "\\", found.name, kMaxWalkChars)) {
            std::printf("error: path too long: %s\\%s\n", folder.c_str(), found.name.c_str());
            continue;
        }
        if (found.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction would lead outside the tree: never follow one.
            if (!(found.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) EmptyDirectoryTree(path, journal);
        } else if (journal) {
            if (!journal->MoveAside(path)) std::printf("error: cannot move aside %s\n", path.c_str());
        } else {
            // Windows refuses to delete a read-only file, so its attributes are reset first.
            framework::u8::SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
            if (!framework::u8::DeleteFile(path)) std::printf("error: cannot delete %s\n", path.c_str());
        }
    }
    std::fflush(stdout);
    return true;
}

}  // namespace install
