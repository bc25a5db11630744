#include "journal/InstallJournal.h"

#include <optional>

#include "FileSystem.h"
#include "FolderTrust.h"
#include "guards/InstallLog.h"
#include "paths/FolderRights.h"
#include "journal/FreshFolder.h"
#include "journal/JournalFiles.h"
#include "journal/UndoScope.h"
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
    // Its identity goes beside the pointer: a folder made again under the
    // same name by someone else is not this one.
    fs::Identity identity;
    fs::Result opened;
    const bool identified = [&] {
        const framework::UniqueFile folder = fs::OpenFolder(backup, opened);
        return folder && fs::IdentityOf(folder.Get(), identity);
    }();
    // Written through: the journal must be on disk before the step it names.
    fs::Result created;
    framework::UniqueFile file = fs::CreateNewFile(backup + kJournalName, FILE_SHARE_READ,
                                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, created);
    std::unique_ptr<InstallJournal> journal(new InstallJournal(backup, std::move(file)));
    const std::string header = std::string(kHeader) + "\n" + kDirField + "\t" + dir + "\n";
    DWORD written = 0;
    const bool ready =
        identified && journal->file_ &&
        WriteFile(journal->file_.Get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr) &&
        written == header.size() && WritePointer(backup, identity);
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
    LARGE_INTEGER end{}, none{};
    const bool known = SetFilePointerEx(file_.Get(), none, &end, FILE_CURRENT) != FALSE;
    DWORD written = 0;
    if (!WriteFile(file_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        const DWORD error = GetLastError();
        // A part of a line would join the next record (an undo's) into one
        // that means something else: cut back to the last whole line.
        if (!known || !SetFilePointerEx(file_.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.Get()))
            file_.Reset();
        LogFailure("failure: install journal not written", error);
        return false;
    }
    steps_.push_back(line);
    return true;
}

bool InstallJournal::CreateFolder(const std::string& path, const char* security) {
    return MakeFolder(path, security, /*mustBeNew=*/false) == Folder::Ready;
}

InstallJournal::Folder InstallJournal::MakeFolder(const std::string& path, const char* security, bool mustBeNew) {
    bool made = false;
    if (!fs::Look(path).exists) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!Record("D\t" + path)) return Folder::Failed;
        }
        const fs::Result created = fs::CreateFolder(path, security);
        if (created.Ok()) {
            made = true;
            LogLine("folder created " + path + (security ? " with rights of its own" : ""));
        } else if (created.fault != fs::Fault::Exists) {
            LogFailure("failure: folder not created " + path, created.error);
            SetLastError(created.error);
            return Folder::Failed;
        }
    }
    // Someone made it since the folders were judged: whatever rights it
    // has, it is theirs to rename or fill.
    if (!made && mustBeNew) {
        LogLine("refused: the folder " + path + " was made by someone else after the folders were judged");
        SetLastError(ERROR_ALREADY_EXISTS);
        return Folder::Untrusted;
    }
    // Judged on the handle before anything goes in: only a real folder
    // reached by its own name, that no one but administrators can change.
    fs::Result opened;
    const framework::UniqueFile folder = fs::OpenFolder(path, opened);
    if (!folder) {
        LogUndoFailure("not a folder of ours " + path, opened);
        SetLastError(opened.error);
        return opened.fault == fs::Fault::Link ? Folder::Untrusted : Folder::Failed;
    }
    const framework::TrustFinding finding = framework::JudgeHandle(folder.Get());
    if (!finding.trusted) {
        LogLine("refused: the folder " + path + " is not the administrators' alone: " + finding.why);
        SetLastError(ERROR_ACCESS_DENIED);
        return Folder::Untrusted;
    }
    return Folder::Ready;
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
    // The earlier files go with the backups: the new ones must be on the
    // disk first, or a power cut could leave neither.
    if (moved_ > 0) {
        for (const std::string& step : steps_) {
            const std::vector<std::string> f = JournalFields(step);
            if (f.size() != 2 || f[0] != "F") continue;
            const fs::Result flushed = fs::FlushFile(f[1]);
            if (!flushed.Ok() && flushed.fault != fs::Fault::Missing)
                LogUndoFailure("new file not flushed " + f[1], flushed);
        }
    }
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
