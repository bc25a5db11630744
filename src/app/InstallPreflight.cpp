#include "InstallPreflight.h"

#include <shlobj.h>

#include <optional>
#include <string>

#include "CanonicalPath.h"
#include "EmptyDirectoryTree.h"
#include "FolderRights.h"
#include "Handles.h"
#include "InstallList.h"
#include "InstallPath.h"
#include "PreflightRules.h"
#include "ProcessCheck.h"
#include "ProductNames.h"
#include "SetupTexts.h"
#include "UninstallRegistration.h"
#include "Utf8Api.h"

namespace app {
namespace {

// The earlier installation's directory, if one is registered and its
// uninstall command is one we could have written.
std::optional<std::string> EarlierInstallation() {
    framework::UniqueRegKey key;
    // All access, as an installer that may replace the entry needs: without
    // it (no elevation) there is nothing we could do about the old one.
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_ALL_ACCESS, key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<std::string> value = framework::u8::RegQueryString(key.Get(), "UninstallString");
    if (!value) return std::nullopt;
    const std::optional<std::string> dir = install::PreviousInstallDir(*value);
    // An older entry may spell it otherwise (a "..", a short name).
    const install::NormalPath canonical = install::CanonicalDirectory(dir.value_or(""));
    if (!dir || !canonical.Ok()) return std::nullopt;
    return canonical.path;
}

// Only what the list names goes; the product folder itself is never
// emptied whole.
// Moved aside, not deleted: they come back if the install does not finish.
void RemoveEarlierInstallation(const std::string& dir, const TiXmlDocument& list,
                               install::InstallJournal& journal) {
    for (const install::InstallEntry& e : install::ReadInstallEntries(list)) {
        std::string path;
        if (e.src.empty() || !install::JoinPath(path, dir, e.src)) continue;
        if (e.kind == install::InstallEntry::Kind::File)
            journal.MoveAside(path);
        else if (e.src != install::kProductFolder)
            install::EmptyDirectoryTree(path, &journal);
    }
}

// Program folders hand their rights down to what is made in them already.
bool InProgramFolders(const std::string& dir) {
    for (const int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        const std::string path = framework::u8::ShellFolder(csidl);
        if (path.empty()) continue;
        const install::NormalPath folder = install::CanonicalDirectory(path);
        if (folder.Ok() && (install::SamePath(dir, folder.path) || install::IsBelow(dir, folder.path))) return true;
    }
    return false;
}

// The install directory's missing folders and the product folder. The first
// one made gets a program folder's rights, and what is made below inherits.
void CreateMissingFolders(const std::string& dir, install::InstallJournal& journal) {
    const char* security = InProgramFolders(dir) ? nullptr : install::kProductFolderSecurity;
    for (const std::string& folder : install::FolderPrefixes(dir + install::kProductFolder)) {
        if (framework::u8::GetFileAttributes(folder) != INVALID_FILE_ATTRIBUTES) continue;
        journal.CreateFolder(folder, security);
        security = nullptr;
    }
}

}  // namespace

PreflightResult RunInstallPreflight(const std::string& pathText, PreflightQuestions& questions,
                                    const TiXmlDocument& installList) {
    PreflightResult result;
    // Every path below is built from this one; refuse before touching anything.
    const install::NormalPath asked = install::CanonicalDirectory(pathText);
    switch (asked.fault) {
    case install::DirectoryFault::None: break;
    case install::DirectoryFault::TooLong:
        questions.Tell(texts::kPathTooLong);
        result.stop = PreflightStop::PathTooLong;
        return result;
    case install::DirectoryFault::NotAbsolute:
        questions.Tell(texts::kPathMissing);
        result.stop = PreflightStop::DirectoryMissing;
        return result;
    case install::DirectoryFault::BadCharacter:
    case install::DirectoryFault::BadName:
        questions.Tell(texts::kPathInvalid);
        result.stop = PreflightStop::BadDirectory;
        return result;
    }
    result.dir = asked.path;

    const std::optional<std::string> earlier = EarlierInstallation();
    if (earlier) {
        if (!questions.ConfirmOverwrite()) {
            result.stop = PreflightStop::Declined;
            return result;
        }
        if (install::IsProcessRunning(install::kMainProcessName, install::NameMatch::Exact)) {
            questions.Tell(texts::kProductRunning);
            result.stop = PreflightStop::ProductRunning;
            return result;
        }
        // The new version goes where the old one is.
        result.dir = *earlier;
    }

    if (!SetCurrentDirectoryW(framework::Wide(result.dir.substr(0, 3)).c_str())) {
        questions.Tell(texts::kPathMissing);
        result.stop = PreflightStop::DirectoryMissing;
        return result;
    }
    // Everything from here on can be undone.
    result.journal = install::InstallJournal::Begin(result.dir);
    if (!result.journal) {
        questions.Tell(texts::kNoBackup);
        result.stop = PreflightStop::NoBackup;
        return result;
    }
    if (earlier) RemoveEarlierInstallation(result.dir, installList, *result.journal);
    CreateMissingFolders(result.dir, *result.journal);
    install::EmptyDirectoryTree(install::BinFolderOf(result.dir), result.journal.get());
    return result;
}

}  // namespace app
