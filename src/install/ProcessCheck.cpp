/*
 * Walks one snapshot of the system's processes and stops at the first whose file name matches, so
 * a program started after the snapshot is not seen.
 */
#include "ProcessCheck.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>

#include "ComPtr.h"
#include "Handles.h"

namespace install {

bool IsProcessRunning(const char* name, NameMatch match) {
    framework::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless dwSize holds the structure's size.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.Get(), &entry); more;
         more = Process32Next(snapshot.Get(), &entry))
        if ((match == NameMatch::Exact ? std::strcmp(entry.szExeFile, name) : lstrcmpiA(entry.szExeFile, name)) == 0)
            return true;
    return false;
}

}  // namespace install
