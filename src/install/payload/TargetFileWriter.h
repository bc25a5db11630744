// Writes one extracted file. The bytes go to "<target>.part" in the target's
// folder and take the target's name only when complete, so an interrupted
// run never leaves a truncated file under the final name. It sums the bytes
// as they pass, so that the caller can refuse a file that is not the one the
// packer packed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "Handles.h"
#include "payload/PayloadChecksums.h"
#include "payload/PayloadDecoder.h"

namespace install {

class TargetFileWriter : public DecodeSink {
public:
    // expected: the size and CRC-32 the bytes must have; cancel, when given,
    // stops the writing at the next block once set.
    explicit TargetFileWriter(std::string target, PayloadSum expected = {},
                              const std::atomic<bool>* cancel = nullptr);
    // Removes the partial file unless Commit succeeded.
    virtual ~TargetFileWriter();
    TargetFileWriter(const TargetFileWriter&) = delete;
    TargetFileWriter& operator=(const TargetFileWriter&) = delete;

    // Creates the partial file afresh (a leftover of an abandoned run goes).
    bool Open();
    // The coder's OutputCallback; context is the writer. The coder's small
    // blocks are gathered so that the file sees few large writes.
    static bool Write(const unsigned char* data, int32_t count, void* context);
    // The same as a decode sink: false once the writer has stopped.
    bool Put(const unsigned char* data, size_t size) override;
    bool WriteFailed() const { return writeFailed_; }
    void Expect(PayloadSum expected) { expected_ = expected; }
    // More bytes came than expected: the rest is not written.
    bool Overran() const { return overran_; }
    bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    // Whether the decoder should stop feeding.
    bool Stopped() const { return writeFailed_ || overran_ || Cancelled(); }
    // Every byte came and they are the expected ones.
    bool HasExpectedBytes() const { return !overran_ && summer_.Sum() == expected_; }
    // Writes what is gathered, closes the file and moves it over the target.
    // False if a write or the close failed, or the target cannot be replaced
    // (read-only, in use).
    bool Commit();

    const std::string& Target() const { return target_; }
    static std::string PartialName(const std::string& target);
    // Deletes "<target>.part" if an earlier run left one.
    static void RemoveLeftover(const std::string& target);

protected:
    // One block to the open file; false when not all of it was written.
    virtual bool WriteBlock(const unsigned char* data, DWORD count);
    static constexpr size_t kGatherBytes = 64 * 1024;

private:
    bool WriteGathered();

    std::string target_;
    std::string partial_;
    PayloadSum expected_;
    PayloadSummer summer_;
    const std::atomic<bool>* cancel_;
    bool overran_ = false;
    framework::UniqueFile file_;
    std::vector<unsigned char> gathered_;
    bool writeFailed_ = false;
    bool committed_ = false;
};

}  // namespace install
