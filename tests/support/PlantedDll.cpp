// Stands in for a system DLL planted where a program might pick it up: beside
// a downloaded installer, in the temporary folder, beside the uninstaller.
// Loading it leaves "<name>.loaded", naming the program that loaded it, in
// the folder that KELVO_PLANT_MARKERS names (made if missing). Kernel32
// only: this runs under the loader lock.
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
    wchar_t own[MAX_PATH] = {}, loader[MAX_PATH] = {}, marker[2 * MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"KELVO_PLANT_MARKERS", marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    GetModuleFileNameW(self, own, MAX_PATH);
    GetModuleFileNameW(nullptr, loader, MAX_PATH);
    CreateDirectoryW(marker, nullptr);
    lstrcatW(marker, L"\\");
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
