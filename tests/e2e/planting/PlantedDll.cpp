// Stands in for a system DLL dropped beside a downloaded installer. Loading
// it leaves C:\planted\<file name>.loaded naming the program that loaded it;
// the planting road fails on any such file. Kernel32 only: this runs under
// the loader lock.
#include <windows.h>

namespace {

const wchar_t* BaseName(const wchar_t* path) {
    const wchar_t* base = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') base = p + 1;
    return base;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t own[MAX_PATH] = {}, loader[MAX_PATH] = {}, marker[MAX_PATH] = L"C:\\planted\\";
    GetModuleFileNameW(self, own, MAX_PATH);
    GetModuleFileNameW(nullptr, loader, MAX_PATH);
    CreateDirectoryW(marker, nullptr);
    lstrcatW(marker, BaseName(own));
    lstrcatW(marker, L".loaded");
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, loader, static_cast<DWORD>(lstrlenW(loader)) * sizeof(wchar_t), &written,
                  nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
