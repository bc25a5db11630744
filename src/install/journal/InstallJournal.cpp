#include "journal/InstallJournal.h"

#include <optional>

#include "FileSystem.h"
#include "guards/InstallLog.h"
#include "paths/FolderRights.h"
#include "journal/FreshFolder.h"
#include "journal/JournalFiles.h"
#include "Utf8Api.h"

namespace install {

using namespace journal;

namespace {

// A registry step names its view: "HKLM32" is HKLM's 32-bit view, where
// every key of ours lives; "HKLM" (a journal of an earlier version) the
// view of the build that wrote it, taken as this build's own.
const char* RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return "HKLM32";
    if (root == HKEY_CURRENT_USER) return "HKCU";
    return nullptr;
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

}  // namespace install
