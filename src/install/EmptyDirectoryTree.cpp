#include "EmptyDirectoryTree.h"

#include <cstdio>
#include <cstring>

#include "InstallJournal.h"
#include "InstallPath.h"
#include "ComPtr.h"
#include "Handles.h"

namespace install {

bool EmptyDirectoryTree(std::string folder, InstallJournal* journal) {
    if (folder.empty()) return true;
    if (folder.back() != '\\') folder += '\\';
    std::string pattern;
    if (!JoinPath(pattern, folder, "*.*", kMaxWalkChars)) {
        std::printf("error: path too long: %s\n", folder.c_str());
        return true;
    }
    WIN32_FIND_DATAA found;
    framework::UniqueFind search(FindFirstFileA(pattern.c_str(), &found));
    if (!search) return true;
    do {
        if (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, "..")) continue;
        std::string path;
        if (!JoinPath(path, folder, found.cFileName, kMaxWalkChars)) {
            std::printf("error: path too long: %s%s\n", folder.c_str(), found.cFileName);
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction would lead outside the tree: never follow one.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) EmptyDirectoryTree(path, journal);
        } else if (journal) {
            if (!journal->MoveAside(path)) std::printf("error: cannot move aside %s\n", path.c_str());
        } else {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(path.c_str())) std::printf("error: cannot delete %s\n", path.c_str());
        }
    } while (FindNextFileA(search.Get(), &found));
    std::fflush(stdout);
    return true;
}

}  // namespace install
