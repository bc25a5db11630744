// The files of an install decoded and written on every core. The install
// run walks its list on its own thread: it records each step in the journal
// before the step is done, then hands the file over; a worker decodes it to
// "<target>.part", checks its size and CRC-32 and only then gives it its name.
// Each worker holds one coder and one write buffer, and the queue a few jobs,
// so memory stays the same whatever the product's size: the payloads are read
// where the setup is mapped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "InstallRun.h"
#include "payload/PayloadChecksums.h"

namespace install {

using ExtractFailure = InstallResult::Failure;

// One file: decoded, checked and put in place, or nothing left under its
// name. Reports nothing: the caller shows the failure once.
ExtractFailure ExtractInto(TargetFileWriter& writer, const ResourceBytes& payload, Codec codec);
// The message a failure of ExtractInto shows (none for a cancel).
void ReportExtractFailure(ExtractFailure failure, Reporter& reporter);

struct ExtractJob {
    std::string target;
    ResourceBytes payload;
    PayloadSum expected;
    Codec codec = Codec::Huffman;
};

class ExtractWorkers {
public:
    // workers: 0 for one a core. cancel: the user's, looked at while waiting.
    ExtractWorkers(unsigned workers, const std::atomic<bool>* cancel);
    // Stops what is left and waits for every worker.
    ~ExtractWorkers();
    ExtractWorkers(const ExtractWorkers&) = delete;
    ExtractWorkers& operator=(const ExtractWorkers&) = delete;

    // Before anything is done to target: when it was handed over already (a
    // list that names it twice), waits until that file is done, so that no
    // two workers ever write one name and the later one is the one left.
    void Claim(const std::string& target);
    // Queues a file, waiting while the queue is full. False when the work
    // has stopped (a file failed, or the cancel): the job is not taken.
    bool Submit(ExtractJob job);
    // Waits until every job taken is done or dropped.
    void Drain();

    // Read after Drain: the first failure of a worker, and what was written.
    ExtractFailure Failure() const { return failure_; }
    const std::string& FailedPath() const { return failedPath_; }
    size_t FilesWritten() const { return filesWritten_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

    static unsigned DefaultCount();

private:
    void Work();
    void Fail(ExtractFailure failure, const std::string& path);
    // Waits on the condition in short slices, passing the user's cancel on
    // to the workers: each stops at its next block.
    template <class Ready>
    void WaitUntil(std::unique_lock<std::mutex>& lock, Ready ready);

    const std::atomic<bool>* cancel_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ExtractJob> queue_;
    size_t capacity_;
    size_t busy_ = 0;
    bool closing_ = false;
    std::set<std::string> handedOver_;
    ExtractFailure failure_ = ExtractFailure::None;
    std::string failedPath_;
    size_t filesWritten_ = 0;
    uint64_t bytesWritten_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace install
