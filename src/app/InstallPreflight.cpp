#include "InstallPreflight.h"

#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "paths/CanonicalPath.h"
#include "paths/EmptyDirectoryTree.h"
#include "FileSystem.h"
#include "paths/FolderRights.h"
#include "FolderTrust.h"
#include "Handles.h"
#include "payload/InstallList.h"
#include "guards/InstallLog.h"
#include "paths/InstallPath.h"
#include "paths/PreflightRules.h"
#include "guards/ProcessCheck.h"
#include "settings/ProductNames.h"
#include "SetupTexts.h"
#include "registration/UninstallRegistration.h"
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
    // On a drive that is gone (a removed disk, a drive letter given away)
    // there is nothing left to replace: the entry is stale and the install
    // goes where it was asked to, writing a new one.
    if (!framework::fs::DriveOf(canonical.path.substr(0, 2) + "\\").present) {
        install::LogLine("a stale uninstall entry names " + canonical.path + " on a drive that is gone: replaced");
        return std::nullopt;
    }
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

// The program folders, canonical. A 32-bit process under WOW64 is told
// "Program Files (x86)" for CSIDL_PROGRAM_FILES: the 64-bit one comes from
// the environment.
std::vector<std::string> ProgramFolders() {
    std::vector<std::string> paths = {framework::u8::ShellFolder(CSIDL_PROGRAM_FILES),
                                      framework::u8::ShellFolder(CSIDL_PROGRAM_FILESX86)};
    wchar_t native[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH);
    if (length > 0 && length < MAX_PATH) paths.push_back(framework::Utf8(native));
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        const install::NormalPath folder = install::CanonicalDirectory(path);
        if (!path.empty() && folder.Ok()) folders.push_back(folder.path);
    }
    return folders;
}

// The program folder that holds dir, or nothing.
std::optional<std::string> ProgramFolderOf(const std::string& dir) {
    for (const std::string& folder : ProgramFolders())
        if (install::SamePath(dir, folder) || install::IsBelow(dir, folder)) return folder;
    return std::nullopt;
}

// Program folders hand their rights down to what is made in them already.
bool InProgramFolders(const std::string& dir) { return ProgramFolderOf(dir).has_value(); }

// The folders of the install list, below dir.
std::vector<std::string> ListedFolders(const std::string& dir, const TiXmlDocument& list) {
    std::vector<std::string> folders;
    std::string path;
    for (const install::InstallEntry& e : install::ReadInstallEntries(list))
        if (e.kind == install::InstallEntry::Kind::Folder && install::JoinPath(path, dir, e.src))
            folders.push_back(path);
    return folders;
}

// The product folder's path and every listed folder, and every folder of
// the install directory: none may be a link, or an install would empty,
// move or write what the link leads to.
PreflightStop RefuseLinks(const std::string& dir, const TiXmlDocument& list, PreflightQuestions& questions) {
    std::vector<std::string> folders = install::FolderPrefixes(dir + install::kProductFolder);
    for (const std::string& listed : ListedFolders(dir, list)) folders.push_back(listed);
    for (std::string folder : folders) {
        install::CutTrailingBackslash(folder);
        if (folder.size() <= 2) continue;  // "X:", the drive's root
        const framework::fs::Result checked = framework::fs::CheckFolderName(folder);
        if (checked.fault != framework::fs::Fault::Link) continue;
        install::LogLine("refused: the folder " + folder + " is a link (junction, symbolic link or mount point) "
                         "or is reached through one");
        questions.Tell(texts::kPathLinked);
        return PreflightStop::LinkedFolder;
    }
    return PreflightStop::None;
}

// The drive's root, then every folder that exists from the first one below
// the root or the program folder down to the product folder, and the listed
// folders already in it: a folder someone else owns or may change would let
// them replace what the elevated install puts there, and a root that lets
// them delete its children lets them rename the whole product folder away.
// Refused, never taken over: it may be a user's own folder.
PreflightStop RefuseUntrustedFolders(const std::string& dir, const TiXmlDocument& list,
                                     PreflightQuestions& questions) {
    const std::string root = dir.substr(0, 2) + "\\";
    if (const framework::TrustFinding finding = framework::JudgeDriveRoot(root); !finding.trusted) {
        install::LogLine("refused: the drive's root " + root + " lets others take folders out of it: " + finding.why);
        questions.Tell(texts::kRootNotTrusted);
        return PreflightStop::UntrustedFolder;
    }
    const std::optional<std::string> protectedPlace = ProgramFolderOf(dir);
    std::vector<std::string> folders;
    for (const std::string& prefix : install::FolderPrefixes(dir + install::kProductFolder)) {
        std::string folder = prefix;
        install::CutTrailingBackslash(folder);
        if (folder.size() <= 2) continue;  // "X:", the drive's root
        if (protectedPlace && !install::IsBelow(folder, *protectedPlace)) continue;
        if (!framework::fs::Look(folder).exists) break;  // the install makes the rest, with its rights
        folders.push_back(folder);
    }
    // A listed folder that is not there yet is made in the product folder
    // and inherits its rights.
    for (const std::string& listed : ListedFolders(dir, list))
        if (framework::fs::Look(listed).exists) folders.push_back(listed);
    for (const std::string& folder : folders) {
        const framework::TrustFinding finding = framework::JudgeFolder(folder);
        if (finding.trusted) continue;
        install::LogLine("refused: the folder " + folder + " is not the administrators' alone: " + finding.why);
        questions.Tell(texts::kPathNotTrusted);
        return PreflightStop::UntrustedFolder;
    }
    return PreflightStop::None;
}

// A removable disk, a card or a volume without rights (FAT, exFAT) keeps
// nothing from anyone: the product there, started at every log-on, would be
// everyone's to replace.
PreflightStop RefuseUntrustedDrive(const std::string& dir, PreflightQuestions& questions) {
    const framework::fs::DriveKind drive = framework::fs::DriveOf(dir.substr(0, 2) + "\\");
    if (drive.Trusted()) return PreflightStop::None;
    install::LogLine("refused: the drive of " + dir + (drive.fixed ? " keeps no access rights" : " is no fixed disk"));
    questions.Tell(texts::kDriveNotTrusted);
    return PreflightStop::UntrustedDrive;
}

// The folders from the install directory's drive down to the product
// folder that are not there as they are judged.
std::vector<std::string> MissingFolders(const std::string& dir) {
    std::vector<std::string> missing;
    for (std::string folder : install::FolderPrefixes(dir + install::kProductFolder)) {
        install::CutTrailingBackslash(folder);
        if (folder.size() > 2 && !framework::fs::Look(folder).exists) missing.push_back(folder);
    }
    return missing;
}

// The install directory's missing folders and the product folder, each made
// with a program folder's rights (in the program folders they inherit
// them), and every folder of the chain judged on its handle as it is made
// or found: the check before ran while anyone could still make a folder on
// the way. missingAtCheck: what was not there then; such a folder that is
// there now was made by someone else. first: the first one made for the
// install directory itself (not the product folder), or empty.
install::InstallJournal::Folder CreateMissingFolders(const std::string& dir, install::InstallJournal& journal,
                                                     const std::vector<std::string>& missingAtCheck,
                                                     std::string& first) {
    using Folder = install::InstallJournal::Folder;
    const char* security = InProgramFolders(dir) ? nullptr : install::kProductFolderSecurity;
    const std::optional<std::string> protectedPlace = ProgramFolderOf(dir);
    for (std::string folder : install::FolderPrefixes(dir + install::kProductFolder)) {
        install::CutTrailingBackslash(folder);
        if (folder.size() <= 2) continue;  // "X:", the drive's root
        bool wasMissing = false;
        for (const std::string& missing : missingAtCheck) wasMissing = wasMissing || install::SamePath(missing, folder);
        // Above the program folder only what is missing is made; the
        // system's folders there are not judged.
        if (!wasMissing && protectedPlace && !install::IsBelow(folder, *protectedPlace)) continue;
        const Folder made = journal.MakeFolder(folder, wasMissing ? security : nullptr, wasMissing);
        if (made == Folder::Untrusted) return made;
        if (made == Folder::Ready && wasMissing && first.empty() &&
            (install::SamePath(folder, dir) || install::IsBelow(dir, folder)))
            first = folder;
    }
    return Folder::Ready;
}

// What the earlier installation's entry says it made for dir.
std::string EarlierFoldersMadeFrom(const std::string& dir) {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_READ, key) != ERROR_SUCCESS)
        return {};
    const std::optional<std::string> value = framework::u8::RegQueryString(key.Get(), install::kFoldersMadeFromValue);
    const install::NormalPath made = install::CanonicalDirectory(value.value_or(""));
    if (!value || !made.Ok() || !(install::SamePath(dir, made.path) || install::IsBelow(dir, made.path))) return {};
    return made.path;
}

}  // namespace

PreflightResult RunInstallPreflight(const std::string& pathText, PreflightQuestions& questions,
                                    const TiXmlDocument& installList, const std::function<void()>& afterJudging) {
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
        if (install::IsProcessRunning(install::kMainProcessName)) {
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
    // A file by that name: no folder can be made there.
    const framework::fs::Node there = framework::fs::Look(result.dir);
    if (there.exists && !there.IsFolder()) {
        install::LogLine("refused: the install directory " + result.dir + " is a file");
        questions.Tell(texts::kPathIsFile);
        result.stop = PreflightStop::BadDirectory;
        return result;
    }
    // Nothing is touched in a place that someone else could steer.
    result.stop = RefuseUntrustedDrive(result.dir, questions);
    if (result.Ready()) result.stop = RefuseLinks(result.dir, installList, questions);
    if (result.Ready()) result.stop = RefuseUntrustedFolders(result.dir, installList, questions);
    if (!result.Ready()) return result;
    const std::vector<std::string> missingAtCheck = MissingFolders(result.dir);
    // Everything from here on can be undone.
    result.journal = install::InstallJournal::Begin(result.dir);
    if (!result.journal) {
        questions.Tell(texts::kNoBackup);
        result.stop = PreflightStop::NoBackup;
        return result;
    }
    // The backup folder is there for anyone to see: from here on someone
    // may race the install to the folders it is about to make.
    if (afterJudging) afterJudging();
    if (earlier) RemoveEarlierInstallation(result.dir, installList, *result.journal);
    // Read before anything replaces the entry.
    const std::string earlierMade = earlier ? EarlierFoldersMadeFrom(result.dir) : std::string();
    if (CreateMissingFolders(result.dir, *result.journal, missingAtCheck, result.foldersMadeFrom) ==
        install::InstallJournal::Folder::Untrusted) {
        questions.Tell(texts::kPathNotTrusted);
        result.stop = PreflightStop::UntrustedFolder;
        result.journal->RollBack();
        result.journal.reset();
        return result;
    }
    if (result.foldersMadeFrom.empty()) result.foldersMadeFrom = earlierMade;
    install::EmptyDirectoryTree(install::BinFolderOf(result.dir), result.journal.get());
    return result;
}

}  // namespace app
