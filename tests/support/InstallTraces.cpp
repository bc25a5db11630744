/*
 * Finds and removes what an install leaves in the registry and at known places on the disk.
 * InstallTraces and RemoveInstallTraces share ShellPaths and BackupFolders, which are worked out
 * afresh at each call, so a place added there is both reported and cleaned. Removal reports no
 * failure; calling InstallTraces afterwards shows what stayed. Where an uninstaller may still run,
 * WaitUntilNoUninstaller belongs before the removal.
 */
#include "InstallTraces.h"

#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "FinishInstall.h"
#include "Handles.h"
#include "Utf8Api.h"
#include "guards/ProcessCheck.h"
#include "journal/FreshFolder.h"
#include "journal/InstallJournal.h"
#include "journal/JournalFiles.h"
#include "registration/UninstallRegistration.h"
#include "settings/ProductNames.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

namespace u8 = framework::u8;

bool Exists(const std::string& path) { return u8::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// The files and folders an install makes outside its directory.
std::vector<std::string> ShellPaths() {
    // Folder and name are joined as they are, so the constant after "D:" has to begin with its own
    // backslash.
    std::vector<std::string> paths = {
        install::CommonProgramsFolder() + install::kStartMenuFolder,
        u8::ShellFolder(CSIDL_DESKTOPDIRECTORY) + install::kDesktopShortcut,
        u8::ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + install::kDesktopShortcut,
        u8::ShellFolder(CSIDL_APPDATA) + install::kQuickLaunchShortcut,
        std::string("D:") + install::kProductFolder,
    };
    return paths;
}

// Backup folders of journals at the roots of the drives tests install to.
std::vector<std::string> BackupFolders() {
    std::vector<std::string> found;
    for (const char* root : {"C:\\", "D:\\"}) {
        std::error_code ec;
        // With the error code a drive that is absent ends the loop instead of throwing, and
        // folders already found are kept.
        for (fs::directory_iterator it(fs::u8path(root), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().u8string();
            // Only names of the journal's own pattern count, since RemoveInstallTraces deletes
            // each of these folders with all it holds, straight from a drive's root.
            if (install::IsFreshFolderName(name, install::journal::kBackupPrefix)) found.push_back(root + name);
        }
    }
    return found;
}

bool HasKey(const char* subkey) {
    framework::UniqueRegKey key;
    return u8::RegOpenKey(HKEY_LOCAL_MACHINE, subkey, KEY_READ, key) == ERROR_SUCCESS;
}

bool HasValue(const char* subkey, const char* name) {
    framework::UniqueRegKey key;
    return u8::RegOpenKey(HKEY_LOCAL_MACHINE, subkey, KEY_READ, key) == ERROR_SUCCESS &&
           u8::RegQueryRaw(key.Get(), name).has_value();
}

// Takes out one value and leaves the key, because the Run key is shared with other programs. A key
// that cannot be opened is passed over.
void DeleteValue(const char* subkey, const char* name) {
    framework::UniqueRegKey key;
    if (u8::RegOpenKey(HKEY_LOCAL_MACHINE, subkey, KEY_SET_VALUE, key) == ERROR_SUCCESS)
        u8::RegDeleteValue(key.Get(), name);
}

void RemovePath(const std::string& path) {
    std::error_code ec;
    // Windows can refuse to delete a read-only file, so attributes are reset before remove_all.
    // For a single file, such as a shortcut, this walk fails at once, which is why the path itself
    // is reset separately below.
    for (fs::recursive_directory_iterator it(fs::u8path(path), ec), end; !ec && it != end; it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(fs::u8path(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(fs::u8path(path), ec);
}

}  // namespace

bool WaitUntilNoUninstaller() {
    // Processes are matched by file name, so a copy of the uninstaller is waited for only while it
    // is called Uninstall.exe too.
    return WaitUntil([] { return !install::IsProcessRunning("Uninstall.exe"); });
}

std::vector<std::string> InstallTraces() {
    std::vector<std::string> traces;
    if (HasKey(install::kUninstallKey)) traces.push_back(std::string("HKLM\\") + install::kUninstallKey);
    if (HasValue(install::kRunKey, install::kAutoStartValue))
        traces.push_back(std::string("HKLM\\") + install::kRunKey + " " + install::kAutoStartValue);
    // The key alone counts as a trace, even with no value left in it.
    if (HasKey(install::kJournalKey)) traces.push_back(std::string("HKLM\\") + install::kJournalKey);
    for (const std::string& path : ShellPaths())
        if (Exists(path)) traces.push_back(path);
    for (const std::string& folder : BackupFolders()) traces.push_back(folder);
    return traces;
}

void RemoveInstallTraces() {
    u8::RegDeleteKey(HKEY_LOCAL_MACHINE, install::kUninstallKey);
    DeleteValue(install::kRunKey, install::kAutoStartValue);
    // The two values go first, so they are gone even when the key itself cannot be deleted.
    DeleteValue(install::kJournalKey, install::kJournalValue);
    DeleteValue(install::kJournalKey, install::kJournalFolderValue);
    u8::RegDeleteKey(HKEY_LOCAL_MACHINE, install::kJournalKey);
    for (const std::string& path : ShellPaths()) RemovePath(path);
    for (const std::string& folder : BackupFolders()) RemovePath(folder);
}

}  // namespace testing_support
