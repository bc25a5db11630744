/*
 * Carries out an install from the list to the uninstall entry, and runs it on a worker thread.
 * RunInstall first checks that there is a directory, that the paths fit and that the checksum
 * table matches the list; only then does it change the disk. It walks the list in order, making
 * folders itself and handing files to ExtractWorkers, then drains the workers and registers the
 * product. Note keeps the first failure in the result, and that decides whether the thread rolls
 * the journal back. installDone is set last, which publishes the result to the thread waiting for
 * it.
 */
#include "InstallRun.h"

#include <utility>

#include "FileSystem.h"
#include "payload/ExtractWorkers.h"
#include "payload/PayloadDecoder.h"
#include "guards/InstallLog.h"
#include "payload/InstallList.h"
#include "journal/InstallJournal.h"
#include "paths/InstallPath.h"
#include "InstallTexts.h"
#include "payload/PayloadChecksums.h"
#include "settings/ProductNames.h"
#include "ResourceIds.h"
#include "payload/TargetFileWriter.h"
#include "registration/UninstallRegistration.h"
#include "Utf8Api.h"

namespace install {

std::atomic<bool> installDone{false};

namespace {

void ReportOpenFailure(Reporter& reporter) {
    reporter.Show(texts::kCannotOpenTarget, texts::kExtractCaption);
}

void ReportDamaged(Reporter& reporter) { reporter.Show(texts::kInstallerDamaged, texts::kInstallErrorCaption); }

using Failure = InstallResult::Failure;

// An earlier file that could not be moved or deleted (read-only, in use) stays.
bool TargetIsFree(const std::string& target) {
    return framework::u8::GetFileAttributes(target) == INVALID_FILE_ATTRIBUTES;
}

Failure ExtractFile(const std::string& target, const ResourceBytes& payload, const PayloadSum& expected,
                    Codec codec, Reporter& reporter) {
    // Checked before the writer exists, so an earlier file is reported as a target that cannot be
    // opened and its payload is never decoded.
    if (!TargetIsFree(target)) {
        ReportOpenFailure(reporter);
        return Failure::CannotOpenTarget;
    }
    TargetFileWriter writer(target, expected);
    const Failure failure = ExtractInto(writer, payload, codec);
    ReportExtractFailure(failure, reporter);
    return failure;
}

}  // namespace

// A null name gives the module of the running executable. InstallSource holds its list by
// reference, so the list must outlive the run.
InstallSource OwnInstallSource() {
    return {InstallFileList(), GetModuleHandleW(nullptr)};
}

// The order of the conditions matters: sums.List() is dereferenced only after Parse has succeeded
// and the list resource was found. The list's own sum must equal the one the table holds, so a
// table from another build's list is refused.
bool ReadPayloadChecksums(HMODULE module, PayloadChecksums& sums) {
    ResourceBytes table, list;
    return FindResourceBytes(module, IDR_PAYLOAD_CHECKSUMS, "SUMS", table) &&
           sums.Parse(reinterpret_cast<const char*>(table.data), table.size) &&
           FindResourceBytes(module, kInstallListId, kInstallListType, list) &&
           SumOf(list.data, list.size) == *sums.List();
}

namespace {

bool Cancelled(const InstallControl& control) {
    // Relaxed is enough because the flag carries no other data with it. A null cancel means the
    // run cannot be cancelled.
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

void Note(InstallResult& result, Failure failure, const std::string& path) {
    // The first failure wins. Later calls change nothing, so code further down may note a cancel
    // without hiding the real cause.
    if (failure == Failure::None || !result.Succeeded()) return;
    result.failure = failure;
    result.failedPath = path;
}

}  // namespace

bool ExtractPayloadFile(const std::string& target, const ResourceBytes& payload, const PayloadSum& expected,
                        Reporter& reporter, Codec codec) {
    return ExtractFile(target, payload, expected, codec, reporter) == Failure::None;
}

bool ExtractPayloadInto(TargetFileWriter& writer, const ResourceBytes& payload, const PayloadSum& expected,
                        Reporter& reporter, Codec codec) {
    // The writer was built by the caller, so it is given its expected sum here. Unlike
    // ExtractFile, this does not look for an earlier file at the target.
    writer.Expect(expected);
    const Failure failure = ExtractInto(writer, payload, codec);
    ReportExtractFailure(failure, reporter);
    return failure == Failure::None;
}

InstallResult RunInstall(std::string dir, const InstallSource& source, const InstallSettings& settings,
                         Reporter& reporter, const InstallControl& control) {
    InstallResult result;
    // Each entry's path brings its own leading backslash, so the base must not end in one:
    // "C:\App\" becomes "C:\App", and with "\bin" gives "C:\App\bin".
    CutTrailingBackslash(dir);
    const std::string base = dir;
    const std::vector<InstallEntry> entries = ReadInstallEntries(source.list);

    // Refuse up front rather than install half a product: every path must fit.
    if (base.empty()) {
        reporter.Show(texts::kNoInstallDir, texts::kExtractCaption);
        Note(result, Failure::NoInstallDir, base);
        return result;
    }
    std::string path;
    bool fits = true;
    for (const InstallEntry& e : entries) {
        if (e.kind == InstallEntry::Kind::Other) continue;
        // A file is measured by its partial name, not its final one, since it needs room under
        // that name too while it is being written.
        const std::string longest =
            e.kind == InstallEntry::Kind::File ? TargetFileWriter::PartialName(e.src) : e.src;
        fits = fits && JoinPath(path, base, longest);
    }
    if (!fits) {
        reporter.Show(texts::kPathTooLong, texts::kExtractCaption);
        Note(result, Failure::PathTooLong, base);
        return result;
    }
    PayloadChecksums sums;
    if (!ReadPayloadChecksums(source.module, sums)) {
        LogLine("failure: the installer is damaged: its checksum table or install list failed their check");
        ReportDamaged(reporter);
        Note(result, Failure::CorruptPayload, "checksum table");
        return result;
    }

    InstallJournal* journal = control.journal;
    // Steps are recorded and files handed over in list order; the files are
    // decoded on every core meanwhile.
    ExtractWorkers workers(control.workers, control.cancel);
    for (const InstallEntry& e : entries) {
        // The hook runs before the cancel is looked at, so a cancel set inside it stops the run
        // before this very step.
        if (control.beforeStep && e.kind != InstallEntry::Kind::Other) control.beforeStep(base + e.src);
        if (Cancelled(control)) {
            Note(result, Failure::Cancelled, path);
            break;
        }
        path = base + e.src;
        if (e.kind == InstallEntry::Kind::Folder) {
            // An existing folder is fine.
            if (journal) {
                // Asked before MakeFolder, because afterwards the folder exists either way and
                // foldersCreated could not tell a new one from an old one.
                const bool existed = framework::u8::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
                const InstallJournal::Folder folder = journal->MakeFolder(path, nullptr, /*mustBeNew=*/false);
                if (folder != InstallJournal::Folder::Ready) {
                    reporter.Show(texts::kCannotOpenTarget, texts::kExtractCaption);
                    Note(result,
                         folder == InstallJournal::Folder::Untrusted ? Failure::UntrustedFolder
                                                                     : Failure::CannotOpenTarget,
                         path);
                    break;
                }
                if (!existed) ++result.foldersCreated;
            } else if (const framework::fs::Result made = framework::fs::CreateFolder(path); made.Ok()) {
                ++result.foldersCreated;
                LogLine("folder created " + path);
            } else if (made.fault != framework::fs::Fault::Exists) {
                LogFailure("folder not created " + path, made.error);
            }
        } else if (e.kind == InstallEntry::Kind::File) {
            ResourceBytes payload;
            // A file needs both a checksum and a resource. Either one missing ends the run before
            // the earlier file at the path is touched.
            const PayloadSum* expected = sums.Find(e.id);
            if (!expected || !FindResourceBytes(source.module, e.id, e.type.c_str(), payload)) {
                LogLine("failure: the installer is damaged: no payload or checksum " + e.type + " " +
                        std::to_string(e.id) + " for " + path);
                ReportDamaged(reporter);
                Note(result, Failure::MissingPayload, path);
                break;
            }
            workers.Claim(path);
            if (journal) {
                // The earlier file goes aside, never away, until the install stands.
                if (!journal->MoveAside(path) || !journal->NewFile(path)) {
                    ReportOpenFailure(reporter);
                    Note(result, Failure::CannotOpenTarget, path);
                    break;
                }
            } else if (framework::fs::DeleteFile(path, /*keepReadOnly=*/true).Ok()) {
                LogLine("earlier file deleted " + path);
            }
            TargetFileWriter::RemoveLeftover(path);
            // The move or delete above may have left a file behind, for instance a read-only one,
            // which the delete without a journal keeps. The run then stops instead of writing over
            // it.
            if (!TargetIsFree(path)) {
                LogFailure("failure: file not written " + path, ERROR_FILE_EXISTS);
                ReportOpenFailure(reporter);
                Note(result, Failure::CannotOpenTarget, path);
                break;
            }
            // A refused file notes nothing here. The cause is taken from the workers or the cancel
            // flag after the drain.
            if (!workers.Submit({path, payload, *expected, sums.CodecOf(e.id)})) break;
        }
    }
    // What was handed over is finished (or stopped, after a failure or the
    // cancel) before the run reports or the journal's owner undoes anything.
    workers.Drain();
    if (control.beforeStep && result.Succeeded() && workers.Failure() == Failure::None)
        control.beforeStep(std::string("HKLM\\") + kUninstallKey);
    // A failure the loop already noted and showed takes precedence, so a worker's failure is shown
    // only when the loop itself had none. The cancel check comes after the hook above, so a cancel
    // set there still prevents the uninstall entry.
    if (workers.Failure() != Failure::None && result.Succeeded()) {
        ReportExtractFailure(workers.Failure(), reporter);
        Note(result, workers.Failure(), workers.FailedPath());
    } else if (Cancelled(control)) {
        Note(result, Failure::Cancelled, path);
    }
    // Read only after the drain, when the totals no longer change. They are copied for a failed
    // run too.
    result.filesWritten = workers.FilesWritten();
    result.bytesWritten = workers.BytesWritten();
    if (!result.Succeeded()) return result;
    if (RegisterUninstall(base, result.bytesWritten, settings, reporter, journal, control.foldersMadeFrom)) {
        LogLine(std::string("uninstall entry written HKLM\\") + kUninstallKey);
    } else {
        LogLine(std::string("failure: uninstall entry not written HKLM\\") + kUninstallKey);
        // A missing entry fails the whole run although every file is in place, so
        // InstallThreadProc rolls it back like other failures.
        Note(result, Failure::Registry, kUninstallKey);
    }
    return result;
}

DWORD WINAPI InstallThreadProc(LPVOID param) {
    // Owns the heap copy of the shared_ptr, and with it a share of the job. It is freed when the
    // function returns, so job stays valid through the rollback and the store below.
    const std::unique_ptr<std::shared_ptr<InstallJob>> owned(static_cast<std::shared_ptr<InstallJob>*>(param));
    InstallJob& job = **owned;
    if (framework::Utf16Length(job.dir) <= kMaxPathChars) {
        job.result = RunInstall(job.dir, OwnInstallSource(), job.settings, *job.reporter,
                                {job.journal.get(), &job.cancel, job.foldersMadeFrom});
    } else {
        job.reporter->Show(texts::kPathTooLong, texts::kExtractCaption);
        Note(job.result, Failure::PathTooLong, job.dir);
    }
    // Undone here, off the window's thread: the wizard stays responsive.
    if (!job.result.Succeeded() && job.journal && job.workerRollsBack) job.journal->RollBack();
    // Must stay last: the release store makes the result and the finished rollback visible to a
    // thread that reads the flag with acquire.
    installDone.store(true, std::memory_order_release);
    return 0;
}

framework::UniqueHandle StartInstallWorker(std::shared_ptr<InstallJob> job, DWORD* threadId) {
    auto param = std::make_unique<std::shared_ptr<InstallJob>>(job);
    DWORD id = 0;
    framework::UniqueHandle thread(CreateThread(nullptr, 0, InstallThreadProc, param.get(), 0, &id));
    // The worker may already have finished and freed the copy by now. release() only forgets the
    // pointer and does not read what it points to.
    if (thread) {
        param.release();  // the worker frees it
    } else {
        // With no worker running, this thread may write the result itself. Setting the flag keeps
        // whoever waits for it from waiting forever.
        Note(job->result, Failure::NoWorker, {});
        installDone.store(true, std::memory_order_release);
    }
    if (threadId) *threadId = id;
    return thread;
}

}  // namespace install
