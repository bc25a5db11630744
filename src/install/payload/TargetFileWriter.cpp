/*
 * Decoded blocks come in through Put or Write, which add them to the running sum, gather them in
 * memory and pass them to the partial file once 64 KB has collected. Open comes first and Commit
 * last, since the tail of the data reaches the file only there. Commit does not compare the sum
 * with the expected one; that is for the caller to ask beforehand. A failed write is remembered
 * and bars later writes and the commit.
 */
#include "payload/TargetFileWriter.h"

#include "FileSystem.h"
#include "paths/InstallPath.h"
#include "Utf8Api.h"

namespace install {

TargetFileWriter::TargetFileWriter(std::string target, PayloadSum expected, const std::atomic<bool>* cancel)
    : target_(std::move(target)), partial_(PartialName(target_)), expected_(expected), cancel_(cancel) {}

TargetFileWriter::~TargetFileWriter() {
    // Closed before the delete, which our own open handle could otherwise hold up.
    file_.Reset();
    if (!committed_) framework::fs::DeleteFile(partial_);
}

std::string TargetFileWriter::PartialName(const std::string& target) {
    return target + kPartialSuffix;
}

void TargetFileWriter::RemoveLeftover(const std::string& target) {
    framework::fs::DeleteFile(PartialName(target));
}

bool TargetFileWriter::Open() {
    RemoveLeftover(target_);
    // Exclusive: no one else's file is ever truncated by us.
    framework::fs::Result made;
    file_ = framework::fs::CreateNewFile(partial_, 0, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, made);
    if (!file_) SetLastError(made.error);
    return static_cast<bool>(file_);
}

bool TargetFileWriter::Write(const unsigned char* data, int32_t count, void* context) {
    auto* self = static_cast<TargetFileWriter*>(context);
    // Only a failed write answers false here; Put also reports an overrun or a cancel, through
    // Stopped().
    if (count <= 0 || self->writeFailed_ || self->overran_) return !self->writeFailed_;
    self->summer_.Add(data, static_cast<size_t>(count));
    // The block that overruns is dropped whole: with 100 bytes expected and 90 in, a block of 20
    // makes 110 and none of it is gathered.
    if (self->summer_.Sum().size > self->expected_.size) {
        self->overran_ = true;
        return true;
    }
    auto& gathered = self->gathered_;
    if (gathered.capacity() < kGatherBytes) gathered.reserve(kGatherBytes);
    gathered.insert(gathered.end(), data, data + count);
    // Tested after the insert, so a write can exceed 64 KB: 65,530 bytes held and 10 more go out
    // as 65,540.
    if (gathered.size() >= kGatherBytes) self->WriteGathered();
    return !self->writeFailed_;
}

bool TargetFileWriter::Put(const unsigned char* data, size_t size) {
    // The coder's blocks are small; a block of any size is cut to fit the count.
    while (size > 0 && !Stopped()) {
        const int32_t count = size > 0x40000000u ? 0x40000000 : static_cast<int32_t>(size);
        Write(data, count, this);
        data += count;
        size -= static_cast<size_t>(count);
    }
    return !Stopped();
}

bool TargetFileWriter::WriteGathered() {
    if (!gathered_.empty() && !writeFailed_ &&
        !WriteBlock(gathered_.data(), static_cast<DWORD>(gathered_.size())))
        writeFailed_ = true;
    gathered_.clear();
    return !writeFailed_;
}

bool TargetFileWriter::WriteBlock(const unsigned char* data, DWORD count) {
    DWORD written = 0;
    return WriteFile(file_.Get(), data, count, &written, nullptr) && written == count;
}

bool TargetFileWriter::Commit() {
    // Release below empties file_, so a second call ends here.
    if (!file_ || !WriteGathered()) return false;
    // Close reports delayed write errors (a full disk, a lost share).
    const bool closed = CloseHandle(file_.Release()) != 0;
    if (!closed) {
        writeFailed_ = true;
        return false;
    }
    // Never over a name that is there: the earlier file went aside first.
    const framework::fs::Result moved = framework::fs::MoveFile(partial_, target_);
    committed_ = moved.Ok();
    if (!committed_) SetLastError(moved.error);
    return committed_;
}

}  // namespace install
