/*
 * Builds the product's entry in the list of installed programs as a list of typed values and
 * writes it below HKEY_LOCAL_MACHINE. RegisterUninstall builds the values before it opens the key,
 * so a path that does not fit leaves the registry untouched. With a journal, the key and the
 * values both go through it; without one they go straight to the registry. The user sees a message
 * for a path that does not fit or a key that does not open, while a value that could not be
 * written shows only in the return value.
 */
#include "registration/UninstallRegistration.h"

#include <algorithm>
#include <utility>

#include "FinishInstall.h"
#include "journal/InstallJournal.h"
#include "paths/InstallPath.h"
#include "InstallTexts.h"
#include "settings/ProductNames.h"
#include "registration/ProgramCommand.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Utf8Api.h"

namespace install {
namespace {

// A text value leaves the number at 0 and a number leaves the text empty; WriteUninstallValues
// picks the one to store by the type.
UninstallValue Text(const char* name, std::string text) { return {name, REG_SZ, std::move(text), 0}; }
UninstallValue Number(const char* name, DWORD number) { return {name, REG_DWORD, {}, number}; }

// The remainder test adds 1 for a started kilobyte: 1025 bytes give 1 + 1 = 2, 1024 give 1 and 0
// give 0. The cap keeps the cast from wrapping for sizes of 4 TB and more.
DWORD KilobytesRoundedUp(uint64_t bytes) {
    return static_cast<DWORD>(std::min<uint64_t>(bytes / 1024 + (bytes % 1024 != 0), MAXDWORD));
}

}  // namespace

std::vector<UninstallValue> UninstallValues(const std::string& dir, uint64_t installedBytes,
                                            const InstallSettings& settings,
                                            const std::vector<std::string>& userShortcuts) {
    std::string icon, uninstaller, folder;
    // One path that does not fit empties the whole list, which RegisterUninstall takes as its sign
    // to stop.
    if (!JoinPath(icon, dir, kMainExecutable) || !JoinPath(uninstaller, dir, kUninstallString) ||
        !JoinPath(folder, dir, kProductFolder))
        return {};
    // Both commands are run as command lines: their program is quoted. The
    // icon is a bare path, as the panel reads it.
    return {
        Text("DisplayIcon", icon),
        Text("DisplayName", kDisplayName),
        Text("UninstallString", QuotedCommand(uninstaller)),
        Text("DisplayVersion", settings.release.version),
        Number("VersionMajor", settings.release.major),
        Number("VersionMinor", settings.release.minor),
        Text("Publisher", kPublisher),
        Text("InstallLocation", folder),
        Number("EstimatedSize", KilobytesRoundedUp(installedBytes)),
        Text("URLInfoAbout", settings.release.url),
        Text("QuietUninstallString", QuotedCommand(uninstaller, kQuietSwitch)),
        Number("NoModify", 1),
        Number("NoRepair", 1),
        Text(kShortcutPlacesValue, PlacesRecord(settings.places)),
        Text(kUserShortcutsValue, UserShortcutsRecord(userShortcuts)),
    };
}

bool WriteUninstallValues(HKEY key, const std::vector<UninstallValue>& values, InstallJournal* journal,
                          const char* subkey) {
    bool all = true;
    for (const UninstallValue& v : values) {
        // Text as Windows stores it: UTF-16 with its zero.
        const std::string bytes =
            v.type == REG_SZ ? framework::Utf16LeBytes(v.text)
                             : std::string(reinterpret_cast<const char*>(&v.number), sizeof v.number);
        // The journal finds the value by root and subkey name, not by the open handle, so it is
        // used only when both it and the name are given.
        const LONG written = journal && subkey ? journal->SetValue(HKEY_LOCAL_MACHINE, subkey, v.name, v.type, bytes)
                                               : framework::u8::RegSetRaw(key, v.name, v.type, bytes);
        all = written == ERROR_SUCCESS && all;
    }
    return all;
}

bool RegisterUninstall(const std::string& dir, uint64_t installedBytes, const InstallSettings& settings,
                       Reporter& reporter, InstallJournal* journal, const std::string& foldersMadeFrom) {
    std::vector<UninstallValue> values =
        UninstallValues(dir, installedBytes, settings, UserShortcuts(settings.places));
    if (values.empty()) {
        reporter.Show(texts::kPathTooLong, texts::kInstallErrorCaption);
        return false;
    }
    framework::UniqueRegKey key;
    const LONG opened = journal ? journal->CreateKey(HKEY_LOCAL_MACHINE, kUninstallKey, key)
                                : framework::u8::RegCreateKey(HKEY_LOCAL_MACHINE, kUninstallKey,
                                                              KEY_READ | KEY_WRITE, key);
    if (opened != ERROR_SUCCESS) {
        reporter.Show(texts::kRegistryOpenError, texts::kInstallErrorCaption);
        return false;
    }
    // Added before the write, so that this value goes through the journal like the others.
    if (!foldersMadeFrom.empty()) values.push_back(Text(kFoldersMadeFromValue, foldersMadeFrom));
    return WriteUninstallValues(key.Get(), values, journal, kUninstallKey);
}

}  // namespace install
