// install_probe DIR BYTES EVENT: writes the big sample (payload 304) to
// DIR\Obelin\Bin\big.dat as the install's workers do, and stops once BYTES
// of it are in the file (every byte: before it takes its name): it sets
// the named EVENT and waits there for the test to kill it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "InstallRun.h"
#include "payload/InstallFileList.h"
#include "payload/PayloadChecksums.h"
#include "payload/TargetFileWriter.h"

namespace {

class PrintReporter : public install::Reporter {
public:
    void Show(const char* text, const char*) override { std::printf("%s\n", text); }
};

class StoppingWriter : public install::TargetFileWriter {
public:
    StoppingWriter(const std::string& target, unsigned long long stopAt, HANDLE reached)
        : TargetFileWriter(target), stopAt_(stopAt), reached_(reached) {}

protected:
    bool WriteBlock(const unsigned char* data, DWORD count) override {
        if (written_ + count < stopAt_) {
            written_ += count;
            return TargetFileWriter::WriteBlock(data, count);
        }
        const auto head = static_cast<DWORD>(stopAt_ - written_);
        if (head > 0 && !TargetFileWriter::WriteBlock(data, head)) return false;
        SetEvent(reached_);
        WaitForSingleObject(GetCurrentProcess(), INFINITE);  // until killed
        return false;
    }

private:
    unsigned long long stopAt_;
    unsigned long long written_ = 0;
    HANDLE reached_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string dir = argv[1];
    const unsigned long long stopAt = std::strtoull(argv[2], nullptr, 10);
    HANDLE reached = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    install::PayloadChecksums sums;
    install::ResourceBytes payload;
    const HMODULE self = GetModuleHandleW(nullptr);
    if (!reached || !install::ReadPayloadChecksums(self, sums) || !sums.Find(304) ||
        !install::FindResourceBytes(self, 304, "DAT", payload))
        return 3;
    CreateDirectoryA((dir + "\\Obelin").c_str(), nullptr);
    CreateDirectoryA((dir + "\\Obelin\\Bin").c_str(), nullptr);
    StoppingWriter writer(dir + "\\Obelin\\Bin\\big.dat", stopAt, reached);
    PrintReporter reporter;
    // Reaching the end without the stop is a failure of the probe: 4.
    return install::ExtractPayloadInto(writer, payload, *sums.Find(304), reporter, sums.CodecOf(304)) ? 4 : 5;
}
