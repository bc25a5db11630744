// Writes one extracted file. The bytes go to "<target>.part" in the target's
// folder and take the target's name only when complete, so an interrupted
// run never leaves a truncated file under the final name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "Handles.h"

namespace install {

class TargetFileWriter {
public:
    explicit TargetFileWriter(std::string target);
    // Removes the partial file unless Commit succeeded.
    virtual ~TargetFileWriter();
    TargetFileWriter(const TargetFileWriter&) = delete;
    TargetFileWriter& operator=(const TargetFileWriter&) = delete;

    // Creates the partial file afresh (a leftover of an abandoned run goes).
    bool Open();
    // The coder's OutputCallback; context is the writer. The coder's small
    // blocks are gathered so that the file sees few large writes.
    static bool Write(const unsigned char* data, int32_t count, void* context);
    bool WriteFailed() const { return writeFailed_; }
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
    framework::UniqueFile file_;
    std::vector<unsigned char> gathered_;
    bool writeFailed_ = false;
    bool committed_ = false;
};

}  // namespace install
