// The product's entry in the system's list of installed programs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "InstallHost.h"
#include "settings/InstallSettings.h"

namespace install {

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mertak2";
// Our own value in the entry: the outermost folder the install made for the
// install directory (D:\\Obelin for the default), so that the uninstaller
// removes those folders and no folder that was there before. Absent when
// the directory was there before.
constexpr const char* kFoldersMadeFromValue = "KelvoFoldersMadeFrom";
// Our own value: where the shortcuts went (PlacesRecord), read by the
// uninstaller; an entry of an earlier version has none.
constexpr const char* kShortcutPlacesValue = "KelvoShortcutPlaces";
// Our own value: the full paths of the shortcuts the install made in a
// profile (UserShortcutsRecord), so that the uninstaller removes those,
// whichever account runs it; an entry of an earlier version has none.
constexpr const char* kUserShortcutsValue = "KelvoUserShortcuts";

// One value of the entry: REG_SZ text, stored with its zero, or a REG_DWORD.
struct UninstallValue {
    const char* name;
    DWORD type;
    std::string text;
    DWORD number;
};

// The entry for the installation in dir (no trailing backslash) whose files
// hold installedBytes: DisplayIcon (a bare path), DisplayName and
// UninstallString (the uninstaller, quoted; the next installer reads it
// back), then DisplayVersion (the release's version text), VersionMajor and
// VersionMinor, Publisher, InstallLocation, EstimatedSize (KB, rounded up),
// URLInfoAbout (the release's web address), QuietUninstallString (quoted,
// then /S), NoModify, NoRepair, kShortcutPlacesValue and
// kUserShortcutsValue (userShortcuts; empty text for none). Empty when a
// path would not fit 259 characters.
std::vector<UninstallValue> UninstallValues(const std::string& dir, uint64_t installedBytes,
                                            const InstallSettings& settings,
                                            const std::vector<std::string>& userShortcuts = {});

class InstallJournal;

// Writes every value into key, going on past a failed one; false when any
// could not be written. With a journal, each value's earlier content is
// recorded first (subkey names the key below HKLM).
bool WriteUninstallValues(HKEY key, const std::vector<UninstallValue>& values, InstallJournal* journal = nullptr,
                          const char* subkey = nullptr);

// False when a path would not fit (a message, nothing written), when the key
// cannot be opened (a message, nothing written) or when a value could not be
// written (the others are).
// foldersMadeFrom: the outermost folder the install made, written as
// kFoldersMadeFromValue; empty: none written. The shortcuts recorded are
// where the finish step puts them for settings' places (UserShortcuts).
bool RegisterUninstall(const std::string& dir, uint64_t installedBytes, const InstallSettings& settings,
                       Reporter& reporter, InstallJournal* journal = nullptr, const std::string& foldersMadeFrom = {});

}  // namespace install
