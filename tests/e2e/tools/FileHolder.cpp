// file_holder.exe FILE FOLDER: holds FILE open for reading, sharing reading
// only, as a scanner may: nobody can write, rename or delete it meanwhile.
// Once it holds the file it writes FOLDER\held; it lets go when
// FOLDER\release appears (or after ten minutes) and ends with 0; 1 when the
// file could not be opened, 2 on a bad line.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) return 2;
    const std::wstring file = argv[1], folder = argv[2];
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    const HANDLE marker = CreateFileW((folder + L"\\held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(marker);
    // Woken by any new name in the folder; the wait is bounded all the same.
    const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    const ULONGLONG giveUp = GetTickCount64() + 10 * 60 * 1000;
    while (!Exists(folder + L"\\release") && GetTickCount64() < giveUp) {
        if (change == INVALID_HANDLE_VALUE) {
            Sleep(100);
            continue;
        }
        WaitForSingleObject(change, 1000);
        FindNextChangeNotification(change);
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    // Let go before the process ends: the road's next run finds the file free.
    CloseHandle(held);
    LocalFree(argv);
    return 0;
}
