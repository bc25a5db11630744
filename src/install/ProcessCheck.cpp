#include "ProcessCheck.h"

#include <windows.h>

#include <tlhelp32.h>

#include "WinOwners.h"

namespace install {

bool IsProcessRunning(const char* name) {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.Get(), &entry); more;
         more = Process32Next(snapshot.Get(), &entry))
        if (lstrcmpiA(entry.szExeFile, name) == 0) return true;
    return false;
}

}  // namespace install
