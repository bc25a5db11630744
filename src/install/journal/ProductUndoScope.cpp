#include "journal/ProductUndoScope.h"

#include <windows.h>

#include <cstring>

#include "FinishInstall.h"
#include "payload/InstallList.h"
#include "paths/InstallPath.h"
#include "paths/PreflightRules.h"
#include "settings/ProductNames.h"
#include "registration/ProgramCommand.h"
#include "Text.h"
#include "registration/UninstallRegistration.h"

namespace install {
namespace {

constexpr const char* kHklm = "HKLM";

// Values of the entry that name a file or folder of the installation.
bool NamesAPath(const char* name) {
    for (const char* path : {"DisplayIcon", "InstallLocation"})
        if (std::strcmp(name, path) == 0) return true;
    return false;
}

}  // namespace

UndoScope ProductUndoScope(const std::string& dirText, const TiXmlDocument& list) {
    UndoScope scope;
    // As the install run joins paths: "D:\" is "D:" there.
    std::string dir = dirText;
    CutTrailingBackslash(dir);
    std::string path;
    for (const InstallEntry& e : ReadInstallEntries(list)) {
        if (e.src.empty() || !JoinPath(path, dir, e.src)) continue;
        if (e.kind == InstallEntry::Kind::Folder)
            scope.trees.push_back(path);
        else if (e.kind == InstallEntry::Kind::File)
            scope.files.push_back(path);
    }
    scope.folders = FolderPrefixes(dirText);
    // The journal may be of a run as a user or as the local system account,
    // whoever undoes it: the shortcuts of both places.
    for (const UserPlaces& places : {PlacesForTokenUser({}), PlacesForTokenUser(kLocalSystemSid)}) {
        const ShellEntryPaths shell = ProductShellEntries(places);
        scope.files.insert(scope.files.end(), shell.files.begin(), shell.files.end());
        if (!shell.startMenu.empty()) scope.folders.push_back(shell.startMenu);
    }

    const std::string program = MainProgramOf(dirText);
    // The earlier value of a command may be bare (earlier versions) or quoted.
    scope.values.push_back({kHklm, kRunKey, kAutoStartValue, [program](const std::string& previous) {
                                return IsNoneOrCommandValue(previous, program);
                            }});
    // Any release's values: their names are what counts here.
    for (const UninstallValue& v : UninstallValues(dir, 0, InstallSettings{})) {
        UndoScope::Value value{kHklm, kUninstallKey, v.name, [](const std::string&) { return true; }};
        if (NamesAPath(v.name)) {
            value.restorable = [text = v.text](const std::string& previous) {
                return IsNoneOrPathValue(previous, text);
            };
        } else if (std::strcmp(v.name, "UninstallString") == 0) {
            value.restorable = [uninstaller = LoneProgramOf(v.text).value_or("")](const std::string& previous) {
                return IsNoneOrCommandValue(previous, uninstaller);
            };
        } else if (std::strcmp(v.name, "QuietUninstallString") == 0) {
            // A command line: only ours, for this directory, word for word.
            value.restorable = [text = framework::Utf16LeBytes(v.text)](const std::string& previous) {
                unsigned long type = 0;
                std::string bytes;
                return previous == "-" ||
                       (ParseJournalValue(previous, type, bytes) && type == REG_SZ && bytes == text);
            };
        }
        scope.values.push_back(std::move(value));
    }
    // Only a folder that holds the directory, or the directory itself.
    scope.values.push_back({kHklm, kUninstallKey, kFoldersMadeFromValue, [dir](const std::string& previous) {
                                unsigned long type = 0;
                                std::string bytes;
                                if (previous == "-") return true;
                                if (!ParseJournalValue(previous, type, bytes) || type != REG_SZ) return false;
                                const std::string text = framework::Utf8FromUtf16Le(bytes);
                                const NormalPath made = NormalizeDirectory(text);
                                return framework::Utf16LeBytes(text) == bytes && made.Ok() &&
                                       (SamePath(dir, made.path) || IsBelow(NormalizeDirectory(dir).path, made.path));
                            }});
    scope.keys.push_back({kHklm, kUninstallKey});
    scope.keys.push_back({kHklm, kRunKey});
    return scope;
}

}  // namespace install
