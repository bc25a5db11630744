#include "registration/UninstallProduct.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "paths/CanonicalPath.h"
#include "FileSystem.h"
#include "FinishInstall.h"
#include "payload/InstallList.h"
#include "guards/InstallLog.h"
#include "paths/InstallPath.h"
#include "settings/ProductNames.h"
#include "registration/ProgramCommand.h"
#include "payload/TargetFileWriter.h"
#include "shell/Shortcuts.h"
#include "registration/UninstallRegistration.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Utf8Api.h"

namespace install {
namespace {

namespace fs = framework::fs;

// Deleted by its name; true when it is gone or was never there. A name
// reached through a link is left alone.
bool RemoveFile(const std::string& path) {
    const fs::Result deleted = fs::DeleteFile(path);
    if (deleted.Ok()) {
        LogLine("file deleted " + path);
        return true;
    }
    if (deleted.fault == fs::Fault::Missing) return true;
    if (deleted.fault == fs::Fault::Link) LogLine("not deleted, a link or reached through one: " + path);
    SetLastError(deleted.error);
    return false;
}

bool BelowAny(const std::string& path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return SamePath(path, folder) || IsBelow(path, folder); });
}

// A listed folder that is now a link (someone replaced it) is removed as
// the link; what it leads to is not ours and is never walked. The folders
// whose contents are to be left alone; kept counts the links that stay.
std::vector<std::string> RemoveLinkedFolders(const std::string& dir, const std::vector<InstallEntry>& entries,
                                             int& kept) {
    std::vector<std::string> linked;
    std::string path;
    for (const InstallEntry& e : entries) {
        if (e.kind != InstallEntry::Kind::Folder || !JoinPath(path, dir, e.src) || BelowAny(path, linked)) continue;
        if (!fs::Look(path).IsLink()) continue;
        linked.push_back(path);
        const fs::Result removed = fs::RemoveFolder(path);
        if (removed.Ok()) {
            LogLine("link removed, not followed " + path);
        } else {
            LogFailure("failure: a link left, not followed " + path + ": " + fs::FaultText(removed.fault),
                       removed.error);
            ++kept;
        }
    }
    return linked;
}

// A command we wrote, recognised by the program it starts, however spelt,
// quoted (as now) or bare (as earlier versions wrote it).
bool ValueNames(HKEY root, const char* key, const char* name, const std::string& expected) {
    framework::UniqueRegKey k;
    if (framework::u8::RegOpenKey(root, key, KEY_READ, k) != ERROR_SUCCESS) return false;
    const std::optional<std::string> data = framework::u8::RegQueryString(k.Get(), name);
    const std::optional<std::string> program = data ? LoneProgramOf(*data) : std::nullopt;
    if (!program) return false;
    const NormalPath stored = CanonicalDirectory(*program), ours = CanonicalDirectory(expected);
    return stored.Ok() && ours.Ok() && SamePath(stored.path, ours.path);
}

// A shortcut the entry records in a profile, deleted only while it is still
// ours: a shortcut that starts program. Anything else there is someone
// else's and stays. False when it is ours, or may be (a link in the way),
// and stays.
bool RemoveRecordedShortcut(const std::string& path, const std::string& program) {
    const RecordedPathFault fault = JudgeRecordedShortcut(path);
    if (fault != RecordedPathFault::None) {
        LogLine("left, the entry's record is " + std::string(RecordedPathFaultText(fault)) + ": " + path);
        return true;
    }
    const ShortcutTarget read = ReadShortcutTarget(path);
    switch (read.fault) {
    case ShortcutTarget::Fault::None: break;
    case ShortcutTarget::Fault::Missing: return true;
    case ShortcutTarget::Fault::Link:
        LogLine("failure: shortcut left, " + std::string(Describe(read.fault)) + ": " + path);
        return false;
    case ShortcutTarget::Fault::Unreadable:
        LogFailure("failure: shortcut left, unreadable " + path, read.error);
        return false;
    case ShortcutTarget::Fault::NotAShortcut:
        LogLine("left, not a shortcut of ours: " + path);
        return true;
    }
    if (!SamePath(read.target, program)) {
        LogLine("left, a shortcut to another program: " + path + " -> " + read.target);
        return true;
    }
    if (RemoveFile(path)) return true;
    LogFailure("failure: shortcut not deleted " + path, GetLastError());
    return false;
}

// The number of shortcuts and links still there afterwards. With a record
// of the profile's shortcuts, those; without (an earlier version's entry),
// the places' in the profile of whoever runs this.
int RemoveShellEntries(const UninstallOutcome& outcome, const std::string& program) {
    int kept = 0;
    const ShellEntryPaths entries = outcome.userShortcuts ? StartMenuEntries() : ProductShellEntries(outcome.places);
    for (const std::string& path : entries.files) {
        if (RemoveFile(path)) continue;
        LogFailure("failure: shortcut or link not deleted " + path, GetLastError());
        ++kept;
    }
    if (outcome.userShortcuts)
        for (const std::string& path : *outcome.userShortcuts)
            if (!RemoveRecordedShortcut(path, program)) ++kept;
    // Only when nothing else is in it.
    if (!entries.startMenu.empty()) fs::RemoveFolder(entries.startMenu);
    return kept;
}

// The shortcuts the install made in a profile, as its entry records them;
// nothing when the entry has no record (an earlier version's) or is gone.
std::optional<std::vector<std::string>> RecordedUserShortcuts() {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_READ, key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<std::string> record = framework::u8::RegQueryString(key.Get(), kUserShortcutsValue);
    if (!record) return std::nullopt;
    return UserShortcutsFromRecord(*record);
}

// Whether a program other than the one that runs from it holds path open
// so that it could not be deleted once that program ends: a scanner that
// opened it without sharing deletion. Waits a while for it to be let go.
bool HeldByAnother(const std::string& path) {
    constexpr DWORD kWaitMs = 5000, kStepMs = 100;
    for (DWORD waited = 0;; waited += kStepMs) {
        // The running image itself allows this open; only another holder
        // refuses it.
        framework::UniqueFile probe(framework::u8::CreateFile(
            path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
        if (probe || GetLastError() != ERROR_SHARING_VIOLATION) return false;
        if (waited >= kWaitMs) return true;
        Sleep(kStepMs);
    }
}

// The outermost folder the install made for the install directory, as its
// entry records it; empty when the directory was there before.
std::string FoldersMadeFrom(const std::string& dir) {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_READ, key) != ERROR_SUCCESS) return {};
    const std::optional<std::string> value = framework::u8::RegQueryString(key.Get(), kFoldersMadeFromValue);
    const NormalPath made = CanonicalDirectory(value.value_or(""));
    if (!value || !made.Ok() || !(SamePath(dir, made.path) || IsBelow(dir, made.path))) return {};
    return made.path;
}

// Where the install put the shortcuts, as its entry records it: made as
// the local system account, they are on the all-users desktop whoever
// uninstalls. An entry without the record (an earlier version's) or
// without the entry, a user's own places.
UserPlaces RecordedPlaces() {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_READ, key) != ERROR_SUCCESS) return {};
    return PlacesFromRecord(framework::u8::RegQueryString(key.Get(), kShortcutPlacesValue));
}

// The install directory and its parents up to the outermost one the install
// made, each only once empty; none when the directory was there before.
void RemoveMadeFolders(const std::string& dir, const std::string& madeFrom) {
    if (madeFrom.empty()) return;
    for (std::string folder = dir; SamePath(folder, madeFrom) || IsBelow(folder, madeFrom);
         folder = FolderOf(folder)) {
        if (!fs::RemoveFolder(folder).Ok()) return;
        LogLine("folder removed " + folder);
        if (SamePath(folder, madeFrom)) return;
    }
}

// The Run value; true when it is not ours or is gone.
bool RemoveRunValue(const std::string& dir) {
    if (ValueNames(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue, dir + kMainExecutable)) {
        framework::UniqueRegKey run;
        LONG done = framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kRunKey, KEY_SET_VALUE, run);
        if (done == ERROR_SUCCESS) done = framework::u8::RegDeleteValue(run.Get(), kAutoStartValue);
        if (done == ERROR_SUCCESS) {
            LogLine(std::string("registry value deleted HKLM\\") + kRunKey + " " + kAutoStartValue);
        } else {
            LogFailure(std::string("failure: registry value left HKLM\\") + kRunKey + " " + kAutoStartValue,
                       static_cast<DWORD>(done));
            return false;
        }
    }
    return true;
}

// The entry; true when it is not ours or is gone.
bool RemoveEntry(const std::string& dir) {
    if (!ValueNames(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", dir + kUninstallString)) return true;
    const LONG done = framework::u8::RegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    if (done == ERROR_SUCCESS) {
        LogLine(std::string("uninstall entry deleted HKLM\\") + kUninstallKey);
        return true;
    }
    LogFailure(std::string("failure: uninstall entry left HKLM\\") + kUninstallKey, static_cast<DWORD>(done));
    return false;
}

}  // namespace

UninstallOutcome UninstallProduct(const std::string& dirText, const TiXmlDocument& list, const std::string& inUse,
                                  const UninstallOutcome* earlier) {
    const NormalPath canonical = CanonicalDirectory(dirText);
    std::string dir = canonical.Ok() ? canonical.path : dirText;
    CutTrailingBackslash(dir);
    UninstallOutcome outcome;
    // The files first and the entry last: whatever is left (a file held
    // open) keeps the entry, from which the uninstall can be run again.
    const std::string madeFrom = earlier ? earlier->foldersMadeFrom : FoldersMadeFrom(dir);
    outcome.foldersMadeFrom = madeFrom;
    outcome.places = earlier ? earlier->places : RecordedPlaces();
    outcome.userShortcuts = earlier ? earlier->userShortcuts : RecordedUserShortcuts();
    if (!earlier && outcome.places.desktop == UserPlaces::Desktop::AllUsers)
        LogLine("the install was made as the local system account: its desktop shortcut is on the all-users desktop");
    const auto entries = ReadInstallEntries(list);
    const std::vector<std::string> linked = RemoveLinkedFolders(dir, entries, outcome.filesKept);
    std::string path;
    for (const InstallEntry& e : entries) {
        if (e.kind != InstallEntry::Kind::File || !JoinPath(path, dir, e.src) || BelowAny(path, linked)) continue;
        if (!inUse.empty() && SamePath(path, inUse)) {
            // It goes in the second call; held by another as well, it
            // could not go then either.
            if (HeldByAnother(path)) {
                LogLine("failure: file not deleted, another program holds it open " + path);
                ++outcome.filesKept;
            }
            continue;
        }
        if (!RemoveFile(path)) {
            LogFailure("failure: file not deleted " + path, GetLastError());
            ++outcome.filesKept;
        }
        RemoveFile(TargetFileWriter::PartialName(path));
    }
    // Deepest first; a folder that still holds something stays.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (e->kind == InstallEntry::Kind::Folder && JoinPath(path, dir, e->src) && !BelowAny(path, linked) &&
            fs::RemoveFolder(path).Ok())
            LogLine("folder removed " + path);
    // The install directory only when the install made it (D:\Obelin by
    // default), never a folder that was there before.
    RemoveMadeFolders(dir, madeFrom);
    // A second call finds them gone, or left for a reason logged already.
    if (!earlier) outcome.filesKept += RemoveShellEntries(outcome, dir + kMainExecutable);
    if (!RemoveRunValue(dir)) ++outcome.entriesKept;
    if (!outcome.Complete()) {
        LogLine("the uninstall entry stays: something could not be removed");
        return outcome;
    }
    // The starter's own file (inUse) goes in a second call, and the entry
    // after it: should it stay, the entry is there to run it again.
    if (!inUse.empty()) return outcome;
    if (!RemoveEntry(dir)) ++outcome.entriesKept;
    return outcome;
}

}  // namespace install
