#include "InstallRun.h"

#include <cstring>

#include "Huffman.h"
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

bool ExtractPayloadFile(const std::string& target, const ResourceBytes& payload,
                        Reporter& reporter) {
    // An earlier file that could not be deleted (read-only, in use) stays.
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        ReportOpenFailure(reporter);
        return false;
    }
    TargetFileWriter writer(target);
    return ExtractPayloadInto(writer, payload, reporter);
}

bool ExtractPayloadInto(TargetFileWriter& writer, const ResourceBytes& payload, Reporter& reporter) {
    if (!writer.Open()) {
        ReportOpenFailure(reporter);
        return false;
    }
    const bool complete = DecodeInto(writer, payload);
    if (writer.WriteFailed()) {
        reporter.Show(texts::kCannotWriteTarget, texts::kExtractCaption);
        return false;
    }
    if (!complete) {
        reporter.Show(texts::kCorruptPayload, texts::kExtractCaption);
        return false;
    }
    if (!writer.Commit()) {
        reporter.Show(writer.WriteFailed() ? texts::kCannotWriteTarget : texts::kCannotOpenTarget,
                      texts::kExtractCaption);
        return false;
    }
    return true;
}

void RunInstall(char* dir, const InstallSource& source, Reporter& reporter) {
    CutTrailingBackslash(dir);
    const std::string base = dir;
    const std::vector<InstallEntry> entries = ReadInstallEntries(source.list);

    // Refuse up front rather than install half a product: every path must fit.
    if (base.empty()) {
        reporter.Show(texts::kNoInstallDir, texts::kExtractCaption);
        return;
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
        return;
    }

    for (const InstallEntry& e : entries) {
        path = base + e.src;
        if (e.kind == InstallEntry::Kind::Folder) {
            CreateDirectoryA(path.c_str(), nullptr);  // an existing folder is fine
        } else if (e.kind == InstallEntry::Kind::File) {
            DeleteFileA(path.c_str());
            TargetFileWriter::RemoveLeftover(path);
            ResourceBytes payload;
            if (FindResourceBytes(source.module, e.id, e.type.c_str(), payload))
                ExtractPayloadFile(path, payload, reporter);
        }
    }
    RegisterUninstall(base, reporter);
}

DWORD WINAPI InstallThreadProc(LPVOID param) {
    auto& host = *static_cast<InstallHost*>(param);
    char dir[kMaxPathChars + 1] = {};
    const std::string text = host.GetInstallPath();
    if (text.size() <= kMaxPathChars) {
        std::memcpy(dir, text.c_str(), text.size() + 1);
        RunInstall(dir, OwnInstallSource(), host.Failures());
    } else {
        host.Failures().Show(texts::kPathTooLong, texts::kExtractCaption);
    }
    installDone.store(true, std::memory_order_release);
    return 0;
}

}  // namespace install
