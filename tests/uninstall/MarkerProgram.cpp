// Started by the hand-over tests in place of the uninstaller's copy: it
// leaves the file its argument names, so a test sees whether it ran.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const HANDLE marker = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(marker, "started", 7, &written, nullptr);
    CloseHandle(marker);
    return 0;
}
