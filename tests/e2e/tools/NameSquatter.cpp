// name_squatter.exe event|mutex NAME FOLDER: holds a kernel object under
// NAME, as a program of another user could, until told to let go. Once it
// holds the name it writes FOLDER\held; it lets go when FOLDER\release
// appears (or after ten minutes) and ends with 0; 1 when the name could not
// be made, 2 on a bad line.
#include <windows.h>

#include <string>

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string kind = argv[1], folder = argv[3];
    HANDLE object = nullptr;
    if (kind == "event")
        object = CreateEventA(nullptr, TRUE, FALSE, argv[2]);
    else if (kind == "mutex")
        object = CreateMutexA(nullptr, TRUE, argv[2]);
    else
        return 2;
    if (!object || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    const HANDLE held =
        CreateFileA((folder + "\\held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(held);
    // Woken by any new name in the folder; the wait is bounded all the same.
    const HANDLE change = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    const ULONGLONG giveUp = GetTickCount64() + 10 * 60 * 1000;
    while (!Exists(folder + "\\release") && GetTickCount64() < giveUp) {
        if (change == INVALID_HANDLE_VALUE) {
            Sleep(100);
            continue;
        }
        WaitForSingleObject(change, 1000);
        FindNextChangeNotification(change);
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    // Gone before the process ends: the road's next program finds the name free.
    CloseHandle(object);
    return 0;
}
