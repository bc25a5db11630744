#include "InstallJournal.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <set>

#include "FileSystem.h"
#include "FolderRights.h"
#include "FreshFolder.h"
#include "InstallLog.h"
#include "InstallPath.h"
#include "Security.h"
#include "Utf8Api.h"

namespace install {

const char* const kJournalKey = "Software\\KelvoSetup";
const char* const kJournalValue = "PendingInstall";

namespace {

// The install directory follows on the second line, "dir\t<dir>": recovery
// judges every step by it.
constexpr const char* kHeader = "kelvo-journal 2";
constexpr const char* kDirField = "dir";
constexpr const char* kBackupPrefix = "KelvoSetupBackup-";
constexpr const char* kJournalName = "\\journal.txt";

// A registry step names its view: "HKLM32" is HKLM's 32-bit view, where
// every key of ours lives; "HKLM" (a journal of an earlier version) the
// view of the build that wrote it, taken as this build's own.
const char* RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return "HKLM32";
    if (root == HKEY_CURRENT_USER) return "HKCU";
    return nullptr;
}

struct RegistryRoot {
    HKEY root = nullptr;
    REGSAM view = 0;
};

RegistryRoot RootOf(const std::string& name) {
    if (name == "HKLM32") return {HKEY_LOCAL_MACHINE, framework::u8::kOurView};
    if (name == "HKLM") return {HKEY_LOCAL_MACHINE, 0};
    if (name == "HKCU") return {HKEY_CURRENT_USER, 0};
    return {};
}

std::string Hex(const std::string& data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : data) {
        text += kDigits[static_cast<unsigned char>(c) >> 4];
        text += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

// "-" for a value that is not there, else "<type>:<hex bytes>".
std::string PreviousValue(HKEY key, const std::string& name) {
    const std::optional<framework::u8::RegValue> value = framework::u8::RegQueryRaw(key, name);
    return value ? std::to_string(value->type) + ":" + Hex(value->bytes) : "-";
}

bool Exists(const std::string& path) { return framework::fs::Look(path).exists; }

namespace fs = framework::fs;

// A step of an undo that could not be done, with why.
void LogUndoFailure(const std::string& what, const fs::Result& result) {
    LogFailure("failure: " + what + ": " + fs::FaultText(result.fault), result.error);
}

enum class Undo {
    Done,      // undone, or nothing was left to undo
    Failed,    // to be tried again (a file held open, a key denied)
    Orphaned,  // never to be done: the earlier file's folder is gone
};

// Undoes one step. Each is safe to repeat: a kill between a step and its
// record makes the next start do it again.
Undo UndoStep(const std::string& line) {
    const std::vector<std::string> f = JournalFields(line);
    if (f.empty() || f[0].size() != 1) return Undo::Done;
    switch (f[0][0]) {
    case 'D': {
        if (f.size() != 2) return Undo::Done;
        // Only when empty: a folder that holds someone's files stays, and
        // so does a link that took its place.
        const fs::Result removed = fs::RemoveFolder(f[1]);
        if (removed.Ok()) LogLine("rolled back: folder removed " + f[1]);
        const bool kept = removed.fault == fs::Fault::Missing || removed.fault == fs::Fault::Link ||
                          removed.error == ERROR_DIR_NOT_EMPTY;
        if (!removed.Ok() && !kept) LogUndoFailure("folder not removed " + f[1], removed);
        return removed.Ok() || kept ? Undo::Done : Undo::Failed;
    }
    case 'F': {
        if (f.size() != 2) return Undo::Done;
        const fs::Result deleted = fs::DeleteFile(f[1]);
        if (deleted.Ok())
            LogLine("rolled back: file deleted " + f[1]);
        else if (deleted.fault != fs::Fault::Missing)
            LogUndoFailure("file not deleted " + f[1], deleted);
        fs::DeleteFile(f[1] + kPartialSuffix);
        return deleted.Ok() || deleted.fault == fs::Fault::Missing ? Undo::Done : Undo::Failed;
    }
    case 'M': {
        // A move that never happened left the file where it was; one that
        // was undone already has no backup left.
        if (f.size() != 3 || !Exists(f[2])) return Undo::Done;
        const fs::Result back = fs::MoveFile(f[2], f[1]);
        if (back.Ok()) {
            LogLine("rolled back: file put back " + f[1]);
            return Undo::Done;
        }
        LogUndoFailure("file not put back " + f[1] + " from " + f[2], back);
        // Its folder is gone (removed by hand since): no retry can put it
        // back, and the backup keeps it.
        return back.fault == fs::Fault::Missing ? Undo::Orphaned : Undo::Failed;
    }
    case 'V': {
        const RegistryRoot root = f.size() == 5 ? RootOf(f[1]) : RegistryRoot{};
        if (!root.root) return Undo::Done;
        framework::UniqueRegKey key;
        LONG done = framework::u8::RegOpenKey(root.root, f[2], KEY_SET_VALUE, key, root.view);
        // A value that was not there before is not there with its key gone.
        if (done == ERROR_FILE_NOT_FOUND && f[4] == "-") return Undo::Done;
        if (done == ERROR_SUCCESS) {
            if (f[4] == "-") {
                done = framework::u8::RegDeleteValue(key.Get(), f[3]);
                if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
            } else {
                unsigned long type = 0;
                std::string data;
                if (!ParseJournalValue(f[4], type, data)) return Undo::Done;
                done = framework::u8::RegSetRaw(key.Get(), f[3], static_cast<DWORD>(type), data);
            }
        }
        if (done == ERROR_SUCCESS)
            LogLine("rolled back: registry value " + f[1] + "\\" + f[2] + " " + f[3]);
        else
            LogFailure("failure: registry value not put back " + f[1] + "\\" + f[2] + " " + f[3],
                       static_cast<DWORD>(done));
        return done == ERROR_SUCCESS ? Undo::Done : Undo::Failed;
    }
    case 'K': {
        const RegistryRoot root = f.size() == 3 ? RootOf(f[1]) : RegistryRoot{};
        if (!root.root) return Undo::Done;
        // Only while empty: what others put in since stays, and the key too.
        {
            framework::UniqueRegKey key;
            DWORD subkeys = 0, values = 0;
            if (framework::u8::RegOpenKey(root.root, f[2], KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key, root.view) ==
                    ERROR_SUCCESS &&
                RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                (subkeys || values))
                return Undo::Done;
        }
        const LONG done = framework::u8::RegDeleteKey(root.root, f[2], root.view);
        if (done == ERROR_SUCCESS) LogLine("rolled back: registry key removed " + f[1] + "\\" + f[2]);
        // A key that holds more than we put there stays.
        return done == ERROR_SUCCESS || done == ERROR_FILE_NOT_FOUND || done == ERROR_ACCESS_DENIED ? Undo::Done
                                                                                                       : Undo::Failed;
    }
    default:
        return Undo::Done;
    }
}

// The record of an undone step: "U\t<its index among the steps>".
constexpr const char* kUndoneMark = "U";

enum class UndoEnd {
    Complete,    // every step undone
    Incomplete,  // a step failed (the rest were still tried): try again later
    Orphaned,    // every step done that ever can be; some earlier files stay in the backups
    Stopped,     // ended as a kill would (tests)
};

// Undoes the steps not undone yet, last first, writing down each one done
// into the journal file.
UndoEnd UndoSteps(const std::vector<std::string>& steps, const std::set<size_t>& undone, HANDLE journal,
                  const UndoStop* stop) {
    bool failed = false, orphaned = false;
    size_t done = 0;
    for (size_t i = steps.size(); i-- > 0;) {
        if (undone.count(i)) continue;
        const Undo result = UndoStep(steps[i]);
        if (result != Undo::Done) {
            (result == Undo::Failed ? failed : orphaned) = true;
            continue;
        }
        ++done;
        const bool killedBeforeTheRecord = stop && done == stop->steps && !stop->recorded;
        if (journal && !killedBeforeTheRecord) {
            const std::string line = std::string(kUndoneMark) + "\t" + std::to_string(i) + "\n";
            DWORD written = 0;
            if (!WriteFile(journal, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
                LogFailure("failure: install journal not written", GetLastError());
        }
        if (stop && done == stop->steps) return UndoEnd::Stopped;
    }
    return failed ? UndoEnd::Incomplete : orphaned ? UndoEnd::Orphaned : UndoEnd::Complete;
}

void RemovePointer() {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kJournalKey, KEY_SET_VALUE, key) == ERROR_SUCCESS) {
        framework::u8::RegDeleteValue(key.Get(), kJournalValue);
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

std::string ReadPointer() {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kJournalKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
        return {};
    const std::optional<std::string> value = framework::u8::RegQueryString(key.Get(), kJournalValue);
    return value && framework::Utf16Length(*value) <= kMaxPathChars ? *value : std::string();
}

struct JournalText {
    std::string dir;
    std::vector<std::string> steps;
    std::set<size_t> undone;  // steps an earlier undo has done
    std::string error;  // why it cannot be read as one of ours
    framework::UniqueFile file;  // open for adding the records of an undo
};

// Whole lines only: a line cut by the kill was never acted on.
JournalText ReadJournal(const std::string& path) {
    JournalText journal;
    fs::Result opened;
    framework::UniqueFile file =
        fs::OpenExistingFile(path, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, /*singleName=*/true, opened);
    if (!file) {
        journal.error = "no journal file " + path;
        return journal;
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    const std::vector<std::string> dir = lines.size() >= 2 ? JournalFields(lines[1]) : std::vector<std::string>();
    if (lines.empty() || lines[0] != kHeader || dir.size() != 2 || dir[0] != kDirField) {
        journal.error = "not a journal of this installer";
        return journal;
    }
    journal.dir = dir[1];
    // The records of an undo follow the steps; each names one of them.
    for (auto line = lines.begin() + 2; line != lines.end(); ++line) {
        const std::vector<std::string> f = JournalFields(*line);
        if (f[0] != kUndoneMark) {
            if (!journal.undone.empty()) {
                journal.error = "a step after the records of its undo";
                return journal;
            }
            journal.steps.push_back(*line);
            continue;
        }
        const bool number = f.size() == 2 && !f[1].empty() && f[1].size() < 10 &&
                            f[1].find_first_not_of("0123456789") == std::string::npos;
        const size_t index = number ? std::stoul(f[1]) : journal.steps.size();
        if (index >= journal.steps.size()) {
            journal.error = "an undo record that names no step: " + *line;
            return journal;
        }
        journal.undone.insert(index);
    }
    journal.file = std::move(file);
    return journal;
}

// Why a journal read back from disk is not to be run; empty when it may be.
std::string RefusalOf(const JournalText& journal, const std::string& backup, const UndoScopeOf& scopeOf) {
    if (!journal.error.empty()) return journal.error;
    const NormalPath dir = NormalizeDirectory(journal.dir);
    if (!dir.Ok()) return "its install directory is no directory: " + journal.dir;
    if (!SamePath(DriveRoot(dir.path), DriveRoot(backup)))
        return "its install directory " + dir.path + " is not on the drive of " + backup;
    const UndoScope scope = scopeOf(dir.path);
    for (const std::string& step : journal.steps) {
        const std::string outside = StepOutsideScope(step, scope, backup);
        if (!outside.empty()) return outside;
    }
    return {};
}

}  // namespace

InstallJournal::InstallJournal(std::string backup, framework::UniqueFile file)
    : backup_(std::move(backup)), file_(std::move(file)) {}

InstallJournal::~InstallJournal() = default;

std::unique_ptr<InstallJournal> InstallJournal::Begin(const std::string& dir) {
    const std::string root = DriveRoot(dir);
    // Made with its rights: at a drive's root it would inherit rights that
    // let any user add to it, and the journal says what an elevated start
    // undoes.
    const std::string backup =
        root.empty() ? std::string() : CreateFreshFolder(root, kBackupPrefix, SystemRandom, kBackupFolderSecurity);
    if (backup.empty()) {
        LogFailure("failure: no backup folder for " + dir, GetLastError());
        return nullptr;
    }
    framework::u8::SetFileAttributes(backup, FILE_ATTRIBUTE_HIDDEN);
    // Written through: the journal must be on disk before the step it names.
    fs::Result created;
    framework::UniqueFile file = fs::CreateNewFile(backup + kJournalName, FILE_SHARE_READ,
                                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, created);
    std::unique_ptr<InstallJournal> journal(new InstallJournal(backup, std::move(file)));
    const std::string header = std::string(kHeader) + "\n" + kDirField + "\t" + dir + "\n";
    DWORD written = 0;
    framework::UniqueRegKey key;
    const bool ready =
        journal->file_ &&
        WriteFile(journal->file_.Get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr) &&
        written == header.size() &&
        framework::u8::RegCreateKey(HKEY_LOCAL_MACHINE, kJournalKey, KEY_SET_VALUE, key) == ERROR_SUCCESS &&
        framework::u8::RegSetString(key.Get(), kJournalValue, backup) == ERROR_SUCCESS &&
        RegFlushKey(key.Get()) == ERROR_SUCCESS;
    if (!ready) {
        LogFailure("failure: no install journal in " + backup, GetLastError());
        journal->file_.Reset();
        RemovePointer();
        RemoveBackupFolder(backup);
        return nullptr;
    }
    LogLine("install journal and backups in " + backup);
    return journal;
}

bool InstallJournal::Record(const std::string& line) {
    if (finished_ || !file_) return false;
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!WriteFile(file_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        LogFailure("failure: install journal not written", GetLastError());
        return false;
    }
    steps_.push_back(line);
    return true;
}

bool InstallJournal::CreateFolder(const std::string& path, const char* security) {
    if (fs::Look(path).exists) {
        // Only a real folder reached by its own name: never one through a link.
        const fs::Result there = fs::CheckFolderName(path);
        if (!there.Ok()) LogUndoFailure("not a folder of ours " + path, there);
        return there.Ok();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Record("D\t" + path)) return false;
    }
    const fs::Result made = fs::CreateFolder(path, security);
    if (made.Ok()) {
        LogLine("folder created " + path + (security ? " with rights of its own" : ""));
        return true;
    }
    if (made.fault == fs::Fault::Exists && fs::CheckFolderName(path).Ok()) return true;
    LogFailure("failure: folder not created " + path, made.error);
    SetLastError(made.error);
    return false;
}

bool InstallJournal::MoveAside(const std::string& path) {
    const fs::Node node = fs::Look(path);
    if (!node.exists) return true;
    if (node.IsFolder()) {
        LogLine("failure: a folder stands where a file goes " + path);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string aside;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        aside = backup_ + "\\" + std::to_string(++moved_);
        if (!Record("M\t" + path + "\t" + aside)) return false;
    }
    // A rename of the name itself: a link goes aside as the link.
    const fs::Result moved = fs::MoveFile(path, aside);
    if (moved.Ok()) {
        LogLine("earlier file moved aside " + path);
        return true;
    }
    LogUndoFailure("earlier file not moved aside " + path, moved);
    SetLastError(moved.error);
    return false;
}

bool InstallJournal::NewFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Record("F\t" + path);
}

LONG InstallJournal::SetValue(HKEY root, const std::string& subkey, const std::string& name, DWORD type,
                              const std::string& bytes) {
    const char* rootName = RootName(root);
    if (!rootName) return ERROR_INVALID_PARAMETER;
    framework::UniqueRegKey key;
    LONG result = framework::u8::RegOpenKey(root, subkey, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
    if (result != ERROR_SUCCESS) return result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Record(std::string("V\t") + rootName + "\t" + subkey + "\t" + name + "\t" +
                    PreviousValue(key.Get(), name)))
            return ERROR_WRITE_FAULT;
    }
    return framework::u8::RegSetRaw(key.Get(), name, type, bytes);
}

LONG InstallJournal::CreateKey(HKEY root, const std::string& subkey, framework::UniqueRegKey& key) {
    const char* rootName = RootName(root);
    if (!rootName) return ERROR_INVALID_PARAMETER;
    LONG result = framework::u8::RegOpenKey(root, subkey, KEY_READ | KEY_WRITE, key);
    if (result != ERROR_FILE_NOT_FOUND) return result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Record(std::string("K\t") + rootName + "\t" + subkey)) return ERROR_WRITE_FAULT;
    }
    return framework::u8::RegCreateKey(root, subkey, KEY_READ | KEY_WRITE, key);
}

bool InstallJournal::RollBack(const UndoStop* stop) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return !incomplete_;
    LogLine("rolling back " + std::to_string(steps_.size()) + " steps");
    const UndoEnd end = UndoSteps(steps_, {}, file_.Get(), stop);
    if (end == UndoEnd::Complete) {
        Finish();
        return true;
    }
    finished_ = true;
    file_.Reset();
    if (end == UndoEnd::Orphaned) {
        KeepOrphans(backup_);
        return true;
    }
    // Nothing more is written here; the next start takes it up where it
    // ended, from the journal on disk.
    incomplete_ = true;
    if (end == UndoEnd::Incomplete)
        LogLine("failure: the rollback is incomplete: the earlier installation's files stay in " + backup_ +
                " with the journal, and the next start of the installer tries again");
    return false;
}

void InstallJournal::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    Finish();
    LogLine("install committed; earlier files removed");
}

void InstallJournal::Finish() {
    finished_ = true;
    file_.Reset();
    RemovePointer();
    RemoveBackupFolder(backup_);
}

std::vector<std::string> InstallJournal::Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

std::string PendingInstall() { return ReadPointer(); }

Recovery RecoverInterruptedInstall(const UndoScopeOf& scopeOf, const UndoStop* stop) {
    Recovery recovery;
    recovery.backup = ReadPointer();
    if (recovery.backup.empty()) return recovery;
    const std::string& backup = recovery.backup;
    if (!IsBackupFolder(backup)) {
        LogLine("ignored an install journal pointer that is none of ours: " + backup);
        RemovePointer();
        recovery.backup.clear();
        return recovery;
    }
    JournalText journal = ReadJournal(backup + kJournalName);
    const std::string refusal = RefusalOf(journal, backup, scopeOf);
    if (!refusal.empty()) {
        // Someone else wrote to it: an administrator should look, and the
        // install goes on as if there were none.
        LogLine("an install journal in " + backup + " was not run and is left for an administrator: " + refusal);
        recovery.outcome = Recovery::Outcome::Refused;
        return recovery;
    }
    LogLine("an interrupted install left " + backup + ": undoing it");
    const UndoEnd end = UndoSteps(journal.steps, journal.undone, journal.file.Get(), stop);
    if (end == UndoEnd::Incomplete || end == UndoEnd::Stopped) {
        if (end == UndoEnd::Incomplete)
            LogLine("failure: the interrupted install is not wholly undone: the earlier installation's files stay "
                    "in " + backup + " with the journal, and the next start tries again");
        recovery.outcome = Recovery::Outcome::Incomplete;
        return recovery;
    }
    journal.file.Reset();
    recovery.outcome = Recovery::Outcome::Undone;
    if (end == UndoEnd::Orphaned) {
        KeepOrphans(backup);
        return recovery;
    }
    RemovePointer();
    RemoveBackupFolder(backup);
    return recovery;
}

}  // namespace install
