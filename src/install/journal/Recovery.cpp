#include "journal/Recovery.h"

#include <set>

#include "FolderTrust.h"
#include "guards/InstallLog.h"
#include "journal/JournalFiles.h"
#include "journal/UndoScope.h"
#include "paths/InstallPath.h"

namespace install {

using namespace journal;

namespace {

struct JournalText {
    std::string dir;
    std::vector<std::string> steps;
    std::set<size_t> undone;  // steps an earlier undo has done
    std::string error;  // why it cannot be read as one of ours
    framework::UniqueFile file;  // open for adding the records of an undo
    LONGLONG whole = -1;  // where a cut last line starts, when there is one
};

// Whole lines only: a line cut by the kill was never acted on (it is cut
// off before an undo adds its records, by CutTornLine). The file is judged
// on its handle before a byte of it is read.
JournalText ReadJournal(const std::string& path) {
    JournalText journal;
    fs::Result opened;
    framework::UniqueFile file =
        fs::OpenExistingFile(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ, /*singleName=*/true,
                             opened);
    if (!file) {
        journal.error = "the journal file " + path + " cannot be opened: " + fs::FaultText(opened.fault);
        return journal;
    }
    if (const framework::TrustFinding finding = framework::JudgeHandle(file.Get()); !finding.trusted) {
        journal.error = "the journal file is not the administrators' alone: " + finding.why;
        return journal;
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    const size_t whole = text.rfind('\n') + 1;  // 0 when there is no line end at all
    if (whole < text.size()) {
        journal.whole = static_cast<LONGLONG>(whole);
        text.resize(whole);
    }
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

// A journal that is run loses its cut last line first, so that the records
// of the undo start on a line of their own; one that is refused is kept as
// it is.
bool CutTornLine(JournalText& journal) {
    if (journal.whole < 0) return true;
    LARGE_INTEGER end{};
    end.QuadPart = journal.whole;
    if (!SetFilePointerEx(journal.file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(journal.file.Get()))
        return false;
    LogLine("the journal's last line was cut by the end of the run: it was never acted on");
    return true;
}

// Why the backup folder the pointer names is not the one the install made,
// or not the administrators' alone; empty when it is.
std::string FolderRefusal(HANDLE folder, const fs::Result& opened, const Pointer& pointer) {
    if (!folder) return std::string("the backup folder cannot be opened by its own name: ") + fs::FaultText(opened.fault);
    fs::Identity identity;
    if (!fs::IdentityOf(folder, identity)) return "the backup folder's identity cannot be read";
    // A pointer of an earlier version has no identity; the rights still decide.
    if (pointer.identity && *pointer.identity != IdentityText(identity))
        return "the backup folder is not the one the install made (" + IdentityText(identity) + ", made " +
               *pointer.identity + ")";
    const framework::TrustFinding finding = framework::JudgeHandle(folder);
    if (!finding.trusted) return "the backup folder is not the administrators' alone: " + finding.why;
    return {};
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

std::string PendingInstall() { return ReadPointer().backup; }

Recovery RecoverInterruptedInstall(const UndoScopeOf& scopeOf, const UndoStop* stop) {
    Recovery recovery;
    const Pointer pointer = ReadPointer();
    recovery.backup = pointer.backup;
    if (recovery.backup.empty()) return recovery;
    const std::string& backup = recovery.backup;
    if (!IsBackupFolder(backup)) {
        LogLine("ignored an install journal pointer that is none of ours: " + backup);
        RemovePointer();
        recovery.backup.clear();
        return recovery;
    }
    // Held while it is read and undone: it cannot be renamed or swapped.
    fs::Result opened;
    framework::UniqueFile folder = fs::OpenFolder(backup, opened);
    std::string refusal = FolderRefusal(folder.Get(), opened, pointer);
    JournalText journal;
    if (refusal.empty()) {
        journal = ReadJournal(backup + kJournalName);
        refusal = RefusalOf(journal, backup, scopeOf);
    }
    if (refusal.empty() && !CutTornLine(journal)) refusal = "its cut last line cannot be taken off";
    if (!refusal.empty()) {
        // Someone else wrote to it, or it is not the one the install made:
        // nothing is run, and nothing replaces it (its backups would be
        // orphaned). An administrator should look.
        LogLine("failure: an install journal in " + backup + " was not run and is left for an administrator: " +
                refusal);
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
    folder.Reset();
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
