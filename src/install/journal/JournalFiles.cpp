#include "journal/JournalFiles.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "guards/InstallLog.h"
#include "journal/FreshFolder.h"
#include "paths/InstallPath.h"
#include "Utf8Api.h"

namespace install {

const char* const kJournalKey = "Software\\KelvoSetup";
const char* const kJournalValue = "PendingInstall";
const char* const kJournalFolderValue = "PendingInstallFolder";

namespace journal {

void RemovePointer() {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kJournalKey, KEY_SET_VALUE, key) == ERROR_SUCCESS) {
        framework::u8::RegDeleteValue(key.Get(), kJournalValue);
        framework::u8::RegDeleteValue(key.Get(), kJournalFolderValue);
        RegFlushKey(key.Get());
    }
    key.Reset();
    framework::u8::RegDeleteKey(HKEY_LOCAL_MACHINE, kJournalKey);  // only when nothing else is in it
}

// The backup folder holds only what we put there: numbered files and the
// journal.
void RemoveBackupFolder(const std::string& folder) {
    for (const fs::FolderEntry& found : fs::ListFolder(folder)) {
        if (found.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        fs::DeleteFile(folder + "\\" + found.name);
    }
    framework::u8::SetFileAttributes(folder, FILE_ATTRIBUTE_NORMAL);
    fs::RemoveFolder(folder);
}

// "X:\"; the backups must be on the install directory's volume to be renames.
std::string DriveRoot(const std::string& dir) {
    if (dir.size() < 3 || !std::isalpha(static_cast<unsigned char>(dir[0])) || dir[1] != ':' || dir[2] != '\\')
        return {};
    return dir.substr(0, 3);
}

// The pointer is only ever one of our backup folders at a drive's root.
bool IsBackupFolder(const std::string& path) {
    const std::string root = DriveRoot(path);
    return !root.empty() && IsFreshFolderName(path.substr(root.size()), kBackupPrefix);
}

// Every step done that ever can be, but some earlier files have no folder
// to go back to: nothing is pending any more, and the backup folder stays
// with them for an administrator.
void KeepOrphans(const std::string& backup) {
    RemovePointer();
    LogLine("some earlier files could not be put back because their folders are gone: they stay in " + backup +
            " for an administrator");
}

std::string IdentityText(const fs::Identity& identity) {
    char text[32];
    std::snprintf(text, sizeof text, "%08lx-%016llx", static_cast<unsigned long>(identity.volume),
                  static_cast<unsigned long long>(identity.file));
    return text;
}

Pointer ReadPointer() {
    Pointer pointer;
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kJournalKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
        return pointer;
    const std::optional<std::string> value = framework::u8::RegQueryString(key.Get(), kJournalValue);
    if (!value || framework::Utf16Length(*value) > kMaxPathChars) return pointer;
    pointer.backup = *value;
    pointer.identity = framework::u8::RegQueryString(key.Get(), kJournalFolderValue);
    return pointer;
}

bool WritePointer(const std::string& backup, const fs::Identity& identity) {
    framework::UniqueRegKey key;
    // The folder's identity first: a pointer is never without it.
    return framework::u8::RegCreateKey(HKEY_LOCAL_MACHINE, kJournalKey, KEY_SET_VALUE, key) == ERROR_SUCCESS &&
           framework::u8::RegSetString(key.Get(), kJournalFolderValue, IdentityText(identity)) == ERROR_SUCCESS &&
           framework::u8::RegSetString(key.Get(), kJournalValue, backup) == ERROR_SUCCESS &&
           RegFlushKey(key.Get()) == ERROR_SUCCESS;
}

}  // namespace journal
}  // namespace install
