/*
 * Walks one snapshot of the system's processes and stops at the first whose executable name
 * matches, ignoring case, so a program started after the snapshot is not seen.
 */
#include "guards/ProcessCheck.h"

#include <windows.h>

#include <tlhelp32.h>

#include "ComPtr.h"
#include "Handles.h"
#include "Text.h"

namespace install {

bool IsProcessRunning(const char* name) {
    framework::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    const std::wstring wanted = framework::Wide(name);
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize holds the structure's size.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (CompareStringOrdinal(entry.szExeFile, -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    return false;
}

}  // namespace install
