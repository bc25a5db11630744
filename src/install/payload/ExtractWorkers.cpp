/*
 * Runs a bounded queue of extract jobs on a pool of threads. Submit puts a job in, Work takes it
 * out and passes it to ExtractInto, and Drain waits for the rest, after which the results may be
 * read. One mutex guards the queue, the busy count and the results, and one condition variable
 * signals every change to them. stop_ is the shared brake: a failure, the user's cancel or the
 * destructor sets it, and the file writers watch it through a pointer.
 */
#include "payload/ExtractWorkers.h"

#include <chrono>
#include <cstdio>

#include "InstallTexts.h"
#include "guards/InstallLog.h"
#include "payload/PayloadDecoder.h"
#include "payload/TargetFileWriter.h"

namespace install {

// The order of the checks decides the message. A failed write or a cancel can also leave the
// decoding incomplete, so both are ruled out before the payload is called corrupt.
ExtractFailure ExtractInto(TargetFileWriter& writer, const ResourceBytes& payload, Codec codec) {
    if (!writer.Open()) return ExtractFailure::CannotOpenTarget;
    const bool complete = DecodePayload(codec, payload.data, payload.size, writer) == Decoded::Complete;
    if (writer.WriteFailed()) return ExtractFailure::CannotWriteTarget;
    if (writer.Cancelled()) return ExtractFailure::Cancelled;
    // Ended early, ran long, or decoded to other bytes: never put in place.
    if (!complete || !writer.HasExpectedBytes()) return ExtractFailure::CorruptPayload;
    if (!writer.Commit())
        return writer.WriteFailed() ? ExtractFailure::CannotWriteTarget : ExtractFailure::CannotOpenTarget;
    return ExtractFailure::None;
}

void ReportExtractFailure(ExtractFailure failure, Reporter& reporter) {
    switch (failure) {
        case ExtractFailure::CannotOpenTarget:
            reporter.Show(texts::kCannotOpenTarget, texts::kExtractCaption);
            break;
        case ExtractFailure::CannotWriteTarget:
            reporter.Show(texts::kCannotWriteTarget, texts::kExtractCaption);
            break;
        case ExtractFailure::CorruptPayload:
            reporter.Show(texts::kInstallerDamaged, texts::kInstallErrorCaption);
            break;
        default:
            break;
    }
}

namespace {

// Windows names are the same in either case; the ASCII fold is enough to see
// a list that names one file twice.
std::string Folded(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; that becomes one worker. More than
// 16 cores still give 16.
unsigned ExtractWorkers::DefaultCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores > 16 ? 16 : cores;
}

ExtractWorkers::ExtractWorkers(unsigned workers, const std::atomic<bool>* cancel) : cancel_(cancel) {
    if (workers == 0) workers = DefaultCount();
    // Set before the first thread starts. It follows the number asked for, so 4 workers allow 8
    // waiting jobs even if fewer threads could be started.
    capacity_ = 2 * static_cast<size_t>(workers);
    threads_.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked still do the work; none is handled below.
    }
}

ExtractWorkers::~ExtractWorkers() {
    {
        // The flags change under the mutex so that a worker between testing its condition and
        // going to sleep cannot miss them. The lock is released before the joins, because the
        // workers need it to finish.
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

template <class Ready>
void ExtractWorkers::WaitUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
    // Setting the user's cancel wakes nobody, so the wait wakes every 10 ms to look at it. ready
    // is tested with the lock held, and the lock is still held on return.
    while (!ready()) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) stop_ = true;
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
}

bool ExtractWorkers::Submit(ExtractJob job) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) stop_ = true;
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty()) {
        // No worker could start: the caller's thread does the file itself.
        lock.unlock();
        TargetFileWriter writer(job.target, job.expected, &stop_);
        const ExtractFailure failure = ExtractInto(writer, job.payload, job.codec);
        lock.lock();
        if (failure != ExtractFailure::None) {
            lock.unlock();
            // Fail locks mutex_ itself; calling it with the lock held would deadlock.
            Fail(failure, job.target);
            return false;
        }
        ++filesWritten_;
        bytesWritten_ += job.expected.size;
        return true;
    }
    // Names are never taken out again, so a Claim of the same target waits even when that file was
    // queued long ago. The folding makes "A.dll" and "a.dll" one entry.
    handedOver_.insert(Folded(job.target));
    WaitUntil(lock, [&] { return stop_ || queue_.size() < capacity_; });
    if (stop_) return false;
    queue_.push_back(std::move(job));
    lock.unlock();
    // Workers waiting for jobs and a caller waiting for room or for the end share this condition,
    // so waking just one thread could wake the wrong one.
    changed_.notify_all();
    return true;
}

void ExtractWorkers::Claim(const std::string& target) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Single files are not tracked to their end, so a repeated name waits for the whole queue to
    // empty and for every worker to be idle.
    if (handedOver_.count(Folded(target)) != 0) WaitUntil(lock, [&] { return queue_.empty() && busy_ == 0; });
}

void ExtractWorkers::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A stopped queue is dropped; the files being written stop at their next block.
    WaitUntil(lock, [&] { return (stop_ || queue_.empty()) && busy_ == 0; });
    queue_.clear();
}

void ExtractWorkers::Fail(ExtractFailure failure, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first failure is the one to show; a file stopped by another's
        // failure is no failure of its own, one stopped by the user's cancel is.
        const bool userCancel = cancel_ && cancel_->load(std::memory_order_relaxed);
        if (failure_ == ExtractFailure::None && (failure != ExtractFailure::Cancelled || userCancel)) {
            failure_ = failure;
            failedPath_ = path;
        }
        // Set under the same lock and after the failure is stored, so a file that stops because of
        // it cannot report its Cancelled first.
        stop_ = true;
    }
    changed_.notify_all();
}

void ExtractWorkers::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        // Reached with an empty queue only when closing_ is set. Jobs still queued at closing are
        // taken and dropped first, since stop_ is set by then.
        if (queue_.empty()) return;
        ExtractJob job = std::move(queue_.front());
        queue_.pop_front();
        // Counted under the same lock as the removal; otherwise Drain or Claim could see an empty
        // queue and no busy worker while this job is still in hand.
        ++busy_;
        lock.unlock();
        changed_.notify_all();  // room in the queue

        // A job left when the work stopped is dropped: nothing of it was begun.
        const bool begun = !stop_;
        ExtractFailure failure = ExtractFailure::Cancelled;
        if (begun) {
            TargetFileWriter writer(job.target, job.expected, &stop_);
            failure = ExtractInto(writer, job.payload, job.codec);
            if (failure == ExtractFailure::CannotOpenTarget || failure == ExtractFailure::CannotWriteTarget)
                LogFailure("failure: file not written " + job.target, GetLastError());
        }
        if (failure == ExtractFailure::None) {
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(job.expected.crc));
            LogLine("file written " + job.target + " (" + std::to_string(job.expected.size) + " bytes, CRC-32 " +
                    crc + ")");
        } else if (failure == ExtractFailure::CorruptPayload) {
            LogLine("failure: the installer is damaged: " + job.target + " did not decode to the packed bytes");
        } else if (failure == ExtractFailure::Cancelled && begun) {
            LogLine("stopped while writing " + job.target);
        }
        // Comes before the lock is taken again, as Fail takes it too, and before busy_ goes down,
        // so Drain cannot return until the failure is recorded.
        if (failure != ExtractFailure::None && begun) Fail(failure, job.target);

        lock.lock();
        // The totals change under the same lock as busy_, so whoever sees the worker idle also
        // sees its file counted.
        --busy_;
        if (failure == ExtractFailure::None) {
            ++filesWritten_;
            bytesWritten_ += job.expected.size;
        }
        changed_.notify_all();
    }
}

}  // namespace install
