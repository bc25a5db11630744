#include "UninstallProduct.h"

#include <windows.h>

#include <algorithm>

#include "CanonicalPath.h"
#include "FileSystem.h"
#include "FinishInstall.h"
#include "InstallList.h"
#include "InstallLog.h"
#include "InstallPath.h"
#include "ProductNames.h"
#include "ProgramCommand.h"
#include "TargetFileWriter.h"
#include "UninstallRegistration.h"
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

void RemoveShellEntries() {
    const ShellEntryPaths entries = ProductShellEntries();
    for (const std::string& path : entries.files) RemoveFile(path);
    // Only when nothing else is in it.
    if (!entries.startMenu.empty()) fs::RemoveFolder(entries.startMenu);
}

// The number of our entries still there afterwards.
int RemoveRegistryEntries(const std::string& dir) {
    int kept = 0;
    if (ValueNames(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue, dir + kMainExecutable)) {
        framework::UniqueRegKey run;
        LONG done = framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kRunKey, KEY_SET_VALUE, run);
        if (done == ERROR_SUCCESS) done = framework::u8::RegDeleteValue(run.Get(), kAutoStartValue);
        if (done == ERROR_SUCCESS) {
            LogLine(std::string("registry value deleted HKLM\\") + kRunKey + " " + kAutoStartValue);
        } else {
            LogFailure(std::string("failure: registry value left HKLM\\") + kRunKey + " " + kAutoStartValue,
                       static_cast<DWORD>(done));
            ++kept;
        }
    }
    if (ValueNames(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", dir + kUninstallString)) {
        const LONG done = framework::u8::RegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
        if (done == ERROR_SUCCESS) {
            LogLine(std::string("uninstall entry deleted HKLM\\") + kUninstallKey);
        } else {
            LogFailure(std::string("failure: uninstall entry left HKLM\\") + kUninstallKey, static_cast<DWORD>(done));
            ++kept;
        }
    }
    return kept;
}

}  // namespace

UninstallOutcome UninstallProduct(const std::string& dirText, const TiXmlDocument& list, const std::string& inUse) {
    const NormalPath canonical = CanonicalDirectory(dirText);
    std::string dir = canonical.Ok() ? canonical.path : dirText;
    CutTrailingBackslash(dir);
    UninstallOutcome outcome;
    // The way in goes first, the files last: a product folder that is gone
    // means the whole uninstall is done.
    RemoveShellEntries();
    outcome.entriesKept = RemoveRegistryEntries(dir);
    const auto entries = ReadInstallEntries(list);
    const std::vector<std::string> linked = RemoveLinkedFolders(dir, entries, outcome.filesKept);
    std::string path;
    for (const InstallEntry& e : entries) {
        if (e.kind != InstallEntry::Kind::File || !JoinPath(path, dir, e.src) || BelowAny(path, linked)) continue;
        if (!RemoveFile(path) && !SamePath(path, inUse)) {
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
    // The install directory itself, when nothing else is left in it: the
    // installer made it for the product (D:\Obelin by default).
    if (fs::RemoveFolder(dir).Ok()) LogLine("folder removed " + dir);
    return outcome;
}

}  // namespace install
