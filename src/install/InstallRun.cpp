#include "InstallRun.h"

#include <cstring>
#include <utility>

#include "Huffman.h"
#include "InstallLog.h"
#include "InstallList.h"
#include "InstallPath.h"
#include "InstallTexts.h"
#include "TargetFileWriter.h"
#include "UninstallRegistration.h"

namespace install {

std::atomic<bool> installDone{false};

namespace {

void ReportOpenFailure(Reporter& reporter) {
    reporter.Show(texts::kCannotOpenTarget, texts::kExtractCaption);
}

// Feeds the payload straight from the resource, in pieces so that a failed
// write stops the work early; large ones, since each piece's last few bits
// are read one at a time.
bool DecodeInto(TargetFileWriter& writer, const ResourceBytes& payload) {
    constexpr size_t kPiece = 64 * 1024;
    Huffman coder(&TargetFileWriter::Write, &writer);
    for (size_t at = 0; at < payload.size && !coder.Stopped() && !writer.WriteFailed();) {
        const size_t piece = payload.size - at < kPiece ? payload.size - at : kPiece;
        coder.Decode(payload.data + at, piece);
        at += piece;
    }
    return coder.Stopped() && !coder.Corrupt();
}  // the coder's last block is written here

}  // namespace

InstallSource OwnInstallSource() {
    return {InstallFileList(), GetModuleHandleA(nullptr)};
}

namespace {

using Failure = InstallResult::Failure;

Failure ExtractInto(TargetFileWriter& writer, const ResourceBytes& payload, Reporter& reporter) {
    if (!writer.Open()) {
        ReportOpenFailure(reporter);
        return Failure::CannotOpenTarget;
    }
    const bool complete = DecodeInto(writer, payload);
    if (writer.WriteFailed()) {
        reporter.Show(texts::kCannotWriteTarget, texts::kExtractCaption);
        return Failure::CannotWriteTarget;
    }
    if (!complete) {
        reporter.Show(texts::kCorruptPayload, texts::kExtractCaption);
        return Failure::CorruptPayload;
    }
    if (!writer.Commit()) {
        const bool writeFailed = writer.WriteFailed();
        reporter.Show(writeFailed ? texts::kCannotWriteTarget : texts::kCannotOpenTarget,
                      texts::kExtractCaption);
        return writeFailed ? Failure::CannotWriteTarget : Failure::CannotOpenTarget;
    }
    return Failure::None;
}

Failure ExtractFile(const std::string& target, const ResourceBytes& payload, Reporter& reporter) {
    // An earlier file that could not be deleted (read-only, in use) stays.
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        ReportOpenFailure(reporter);
        return Failure::CannotOpenTarget;
    }
    TargetFileWriter writer(target);
    return ExtractInto(writer, payload, reporter);
}

// For the uninstall entry's estimate; a size that cannot be read counts 0.
uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

void Note(InstallResult& result, Failure failure, const std::string& path) {
    if (failure == Failure::None || !result.Succeeded()) return;
    result.failure = failure;
    result.failedPath = path;
}

}  // namespace

bool ExtractPayloadFile(const std::string& target, const ResourceBytes& payload,
                        Reporter& reporter) {
    return ExtractFile(target, payload, reporter) == Failure::None;
}

bool ExtractPayloadInto(TargetFileWriter& writer, const ResourceBytes& payload, Reporter& reporter) {
    return ExtractInto(writer, payload, reporter) == Failure::None;
}

InstallResult RunInstall(char* dir, const InstallSource& source, Reporter& reporter) {
    InstallResult result;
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
        const std::string longest =
            e.kind == InstallEntry::Kind::File ? TargetFileWriter::PartialName(e.src) : e.src;
        fits = fits && JoinPath(path, base, longest);
    }
    if (!fits) {
        reporter.Show(texts::kPathTooLong, texts::kExtractCaption);
        Note(result, Failure::PathTooLong, base);
        return result;
    }

    for (const InstallEntry& e : entries) {
        path = base + e.src;
        if (e.kind == InstallEntry::Kind::Folder) {
            // An existing folder is fine.
            if (CreateDirectoryA(path.c_str(), nullptr)) {
                ++result.foldersCreated;
                LogLine("folder created " + path);
            } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
                LogFailure("folder not created " + path, GetLastError());
            }
        } else if (e.kind == InstallEntry::Kind::File) {
            if (DeleteFileA(path.c_str())) LogLine("earlier file deleted " + path);
            TargetFileWriter::RemoveLeftover(path);
            ResourceBytes payload;
            if (!FindResourceBytes(source.module, e.id, e.type.c_str(), payload)) {
                LogLine("failure: no payload " + e.type + " " + std::to_string(e.id) + " for " + path);
                Note(result, Failure::MissingPayload, path);
                continue;
            }
            const Failure failure = ExtractFile(path, payload, reporter);
            if (failure == Failure::None) {
                ++result.filesWritten;
                const uint64_t size = FileSize(path);
                result.bytesWritten += size;
                LogLine("file written " + path + " (" + std::to_string(size) + " bytes)");
            } else {
                LogFailure("failure: file not written " + path, GetLastError());
                Note(result, failure, path);
            }
        }
    }
    if (RegisterUninstall(base, result.bytesWritten, reporter)) {
        LogLine(std::string("uninstall entry written HKLM\\") + kUninstallKey);
    } else {
        LogLine(std::string("failure: uninstall entry not written HKLM\\") + kUninstallKey);
        Note(result, Failure::Registry, kUninstallKey);
    }
    return result;
}

DWORD WINAPI InstallThreadProc(LPVOID param) {
    const std::unique_ptr<std::shared_ptr<InstallJob>> owned(static_cast<std::shared_ptr<InstallJob>*>(param));
    InstallJob& job = **owned;
    char dir[kMaxPathChars + 1] = {};
    if (job.dir.size() <= kMaxPathChars) {
        std::memcpy(dir, job.dir.c_str(), job.dir.size() + 1);
        job.result = RunInstall(dir, OwnInstallSource(), *job.reporter);
    } else {
        job.reporter->Show(texts::kPathTooLong, texts::kExtractCaption);
        Note(job.result, Failure::PathTooLong, job.dir);
    }
    installDone.store(true, std::memory_order_release);
    return 0;
}

framework::UniqueHandle StartInstallWorker(std::shared_ptr<InstallJob> job, DWORD* threadId) {
    auto param = std::make_unique<std::shared_ptr<InstallJob>>(job);
    DWORD id = 0;
    framework::UniqueHandle thread(CreateThread(nullptr, 0, InstallThreadProc, param.get(), 0, &id));
    if (thread) {
        param.release();  // the worker frees it
    } else {
        Note(job->result, Failure::NoWorker, {});
        installDone.store(true, std::memory_order_release);
    }
    if (threadId) *threadId = id;
    return thread;
}

}  // namespace install
