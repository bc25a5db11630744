// One file's extraction: the partial name, failures reported, never a
// truncated file under the final name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <type_traits>

#include "payload/InstallFileList.h"
#include "paths/InstallPath.h"
#include "InstallRun.h"
#include "InstallTestSupport.h"
#include "InstallTexts.h"
#include "MessageBoxReporter.h"
#include "payload/PayloadChecksums.h"
#include "settings/ProductNames.h"
#include "payload/TargetFileWriter.h"
#include "TestFiles.h"
#include "Handles.h"
#include "InstallTraces.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

// What the wizard hands the engine outside the tests.
static_assert(std::is_base_of_v<install::Reporter, install::MessageBoxReporter>);

// What the packer records for a sample: its size and CRC-32.
install::PayloadSum SumOfSample(const char* name) {
    const std::vector<unsigned char> bytes = ReadBytes(SamplePath(name));
    return install::SumOf(bytes.data(), bytes.size());
}

// Reads a packed sample from the test program's own resources. EXPECT is used because ASSERT
// cannot leave a function that returns a value.
install::ResourceBytes Payload(WORD id, const char* type) {
    install::ResourceBytes bytes;
    EXPECT_TRUE(install::FindResourceBytes(GetModuleHandleA(nullptr), id, type, bytes)) << id;
    return bytes;
}

// Accepts the first block, then fails as a full disk would.
class FullDiskWriter : public install::TargetFileWriter {
public:
    using TargetFileWriter::TargetFileWriter;

protected:
    bool WriteBlock(const unsigned char* data, DWORD count) override {
        // The first call sees 0 and writes; the second sees 1 and fails without reaching the base
        // class. So real bytes have already been written when the error comes, and cleaning up has
        // something to remove.
        return blocks_++ == 0 && TargetFileWriter::WriteBlock(data, count);
    }

private:
    int blocks_ = 0;
};

TEST(ExtractPayload, WritesTheWholeFileUnderItsName) {
    TempDir temp;
    const std::string target = temp.path() + "\\medium.dll";
    RecordingReporter reporter;
    EXPECT_TRUE(install::ExtractPayloadFile(target, Payload(302, "DLL"), SumOfSample("medium.dll"), reporter, install::Codec::Huffman));
    EXPECT_TRUE(reporter.shown.empty());
    EXPECT_EQ(ReadBytes(target), ReadBytes(SamplePath("medium.dll")));
    // The listing also shows that the partial name did not stay beside the finished file.
    EXPECT_EQ(ListTree(temp.path()), std::vector<std::string>{"medium.dll"});
}

// The first three cases differ in how payload and recorded sum disagree: the stream breaks off,
// the content is another sample's, or the output outgrows the recorded size. In the last one the
// two match, so only the writer can cause the failure, and the message must be the one about
// writing.
TEST(ExtractPayload, FailuresAreReportedAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        WORD id;
        const char* type;
        const char* expected;  // the sample whose size and CRC-32 the table gives
        bool fullDisk;
        const char* message;
        const char* caption;
    } const cases[] = {
        {"payload without its end", 305, "DAT", "medium.dll", false, install::texts::kInstallerDamaged,
         install::texts::kInstallErrorCaption},
        {"other bytes than packed", 301, "DAT", "medium.dll", false, install::texts::kInstallerDamaged,
         install::texts::kInstallErrorCaption},
        {"more bytes than packed", 302, "DLL", "small.txt", false, install::texts::kInstallerDamaged,
         install::texts::kInstallErrorCaption},
        {"write error", 302, "DLL", "medium.dll", true, install::texts::kCannotWriteTarget,
         install::texts::kExtractCaption},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const std::string target = temp.path() + "\\file.dat";
        RecordingReporter reporter;
        bool ok;
        // A special writer can only be passed in through ExtractPayloadInto; ExtractPayloadFile
        // takes just the target's name. Either way the writer is gone before the folder is listed
        // below.
        if (c.fullDisk) {
            FullDiskWriter writer(target);
            ok = install::ExtractPayloadInto(writer, Payload(c.id, c.type), SumOfSample(c.expected), reporter, install::Codec::Huffman);
        } else {
            ok = install::ExtractPayloadFile(target, Payload(c.id, c.type), SumOfSample(c.expected), reporter, install::Codec::Huffman);
        }
        EXPECT_FALSE(ok) << c.name;
        // Exactly one message per failure; the assertion also guards the index in the next lines.
        ASSERT_EQ(reporter.shown.size(), 1u) << c.name;
        EXPECT_EQ(reporter.shown[0].first, c.message) << c.name;
        EXPECT_EQ(reporter.shown[0].second, c.caption) << c.name;
        EXPECT_TRUE(ListTree(temp.path()).empty()) << c.name;
    }
}

TEST(ExtractPayload, TargetInUseIsKeptAndReported) {
    TempDir temp;
    const std::string target = temp.path() + "\\busy.dll";
    // Known content, so that the end of the test can tell the old file from a replaced or
    // shortened one.
    WriteText(target, "running");
    // Held open without delete sharing, like a loaded module.
    framework::UniqueFile busy(CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
    // Checks the setup itself: if the file could be deleted here, the rest would prove nothing
    // about a target in use.
    EXPECT_FALSE(DeleteFileA(target.c_str()));
    RecordingReporter reporter;
    EXPECT_FALSE(install::ExtractPayloadFile(target, Payload(302, "DLL"), SumOfSample("medium.dll"), reporter, install::Codec::Huffman));
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kCannotOpenTarget);
    busy.Reset();
    EXPECT_EQ(ReadBytes(target), std::vector<unsigned char>({'r', 'u', 'n', 'n', 'i', 'n', 'g'}));
    EXPECT_EQ(ListTree(temp.path()), std::vector<std::string>{"busy.dll"});
}

TEST(ExtractPayload, LeftoverPartialFileOfAnAbandonedRunIsReplaced) {
    TempDir temp;
    const std::string target = temp.path() + "\\small.txt";
    const std::string partial = target + install::kPartialSuffix;
    WriteText(partial, "half of an older run");
    // Read-only makes the leftover harder to replace: neither opening it for writing nor a plain
    // delete works until the attribute is cleared.
    SetFileAttributesA(partial.c_str(), FILE_ATTRIBUTE_READONLY);
    RecordingReporter reporter;
    EXPECT_TRUE(install::ExtractPayloadFile(target, Payload(301, "DAT"), SumOfSample("small.txt"), reporter, install::Codec::Huffman));
    EXPECT_EQ(ReadBytes(target), ReadBytes(SamplePath("small.txt")));
    EXPECT_FALSE(Exists(partial));
}

// The installer may be closed while a worker writes: killed at a chosen
// byte, it leaves the bytes so far in "<target>.part" and nothing under the
// final name, and the next run removes that file and installs the whole one.
TEST(ExtractPayload, AWriterKilledAtAnyByteLeavesNoTruncatedFile) {
    const testing_support::PrefixLeftAsFound prefix;  // the next run writes the entry
    const auto full = ReadBytes(SamplePath("big.dat"));
    // The stopping points below need a sample of some size; for one of 1200000 bytes the middle
    // case would stop at 600007.
    ASSERT_GT(full.size(), 1000000u);
    const struct {
        const char* what;
        size_t bytes;
    } cases[] = {
        {"opened, nothing written", 0},
        {"the first byte", 1},
        {"the middle, off a block's edge", full.size() / 2 + 7},
        {"every byte, before it takes its name", full.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string big = temp.path() + "\\Obelin\\Bin\\big.dat";
        const std::string partial = big + install::kPartialSuffix;
        // The process id keeps test programs that run at the same time from signalling each
        // other's event.
        const std::string eventName = "kelvo-probe-" + std::to_string(GetCurrentProcessId());
        // Manual-reset and initially unset, so the signal stays on once the probe has given it,
        // even if that happens before the wait begins.
        framework::UniqueHandle reached(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
        ASSERT_TRUE(reached);
        // The probe's arguments are the folder, the byte to stop at and the event's name. Program
        // and folder are quoted because their paths may contain spaces. The string must be
        // modifiable, since CreateProcessA takes a non-const command line.
        std::string command = "\"" + WinePath(KELVO_INSTALL_PROBE) + "\" \"" + temp.path() + "\" " +
                              std::to_string(c.bytes) + " " + eventName;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process));
        // Both handles are owned from here on, so an assertion that leaves the test early still
        // closes them.
        framework::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);

        // The probe stops at the byte and says so; one that ends first has failed.
        const HANDLE waits[] = {reached.Get(), processHandle.Get()};
        // Waits for whichever comes first: 0 means the event was set, 1 that the probe ended
        // without setting it, and WAIT_TIMEOUT that a minute passed. If both are signalled, the
        // lower index, the event, is returned.
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
        constexpr UINT kKilled = 99;
        // Killed before any assertion, so a failed one leaves no probe running.
        TerminateProcess(processHandle.Get(), kKilled);
        // Termination is only requested by the call above; the wait makes sure the process has
        // ended before its exit code and its files are looked at.
        WaitForSingleObject(processHandle.Get(), INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(processHandle.Get(), &exitCode);
        ASSERT_EQ(woke, WAIT_OBJECT_0) << "the probe did not reach the byte (exit code " << exitCode << ")";
        // The code 99 shows that the probe died by the kill and did not finish by itself in
        // between, when it might have cleaned up or renamed the file.
        ASSERT_EQ(exitCode, kKilled);

        EXPECT_FALSE(Exists(big)) << "a file under the final name";
        ASSERT_TRUE(Exists(partial));
        const auto written = ReadBytes(partial);
        EXPECT_EQ(written.size(), c.bytes);
        // Compares only as many bytes as were written, so the partial file must be a prefix of the
        // sample. At 0 bytes this holds trivially and the size check above does the work.
        EXPECT_TRUE(std::equal(written.begin(), written.end(), full.begin())) << "other bytes than the payload's";
        EXPECT_EQ(ListTree(temp.path()), (std::vector<std::string>{"Obelin", "Obelin\\Bin", "Obelin\\Bin\\big.dat.part"}));

        // The next run removes the leftover and installs the file whole.
        char dir[install::kMaxPathChars + 1] = {};
        // The buffer is zeroed and one character longer than the most that is copied, so it stays
        // terminated even if strncpy fills its whole limit.
        std::strncpy(dir, temp.path().c_str(), install::kMaxPathChars);
        RecordingReporter reporter;
        // A full installation into the same folder, in this process, with the leftover still
        // there: it has to get past the partial file by itself.
        const install::InstallResult result =
            install::RunInstall(dir, install::OwnInstallSource(), BuildSettings(), reporter);
        EXPECT_EQ(result.failure, install::InstallResult::Failure::None) << result.failedPath;
        EXPECT_TRUE(reporter.shown.empty());
        EXPECT_EQ(ReadBytes(big), full);
        EXPECT_FALSE(Exists(partial));
    }
}

}  // namespace
