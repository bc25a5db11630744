// One file's extraction: the partial name, failures reported, never a
// truncated file under the final name.
#include <gtest/gtest.h>

#include <cstring>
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
    EXPECT_EQ(ListTree(temp.path()), std::vector<std::string>{"medium.dll"});
}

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
        if (c.fullDisk) {
            FullDiskWriter writer(target);
            ok = install::ExtractPayloadInto(writer, Payload(c.id, c.type), SumOfSample(c.expected), reporter, install::Codec::Huffman);
        } else {
            ok = install::ExtractPayloadFile(target, Payload(c.id, c.type), SumOfSample(c.expected), reporter, install::Codec::Huffman);
        }
        EXPECT_FALSE(ok) << c.name;
        ASSERT_EQ(reporter.shown.size(), 1u) << c.name;
        EXPECT_EQ(reporter.shown[0].first, c.message) << c.name;
        EXPECT_EQ(reporter.shown[0].second, c.caption) << c.name;
        EXPECT_TRUE(ListTree(temp.path()).empty()) << c.name;
    }
}

TEST(ExtractPayload, TargetInUseIsKeptAndReported) {
    TempDir temp;
    const std::string target = temp.path() + "\\busy.dll";
    WriteText(target, "running");
    // Held open without delete sharing, like a loaded module.
    framework::UniqueFile busy(CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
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
    SetFileAttributesA(partial.c_str(), FILE_ATTRIBUTE_READONLY);
    RecordingReporter reporter;
    EXPECT_TRUE(install::ExtractPayloadFile(target, Payload(301, "DAT"), SumOfSample("small.txt"), reporter, install::Codec::Huffman));
    EXPECT_EQ(ReadBytes(target), ReadBytes(SamplePath("small.txt")));
    EXPECT_FALSE(Exists(partial));
}

// The installer may be closed while the worker writes: the file being
// written must never appear truncated under its final name, and the next
// run must finish the job.
TEST(ExtractPayload, RunKilledMidwayLeavesNoTruncatedFile) {
    TempDir temp;
    const std::string big = temp.path() + "\\Obelin\\Bin\\big.dat";
    const std::string partial = big + install::kPartialSuffix;
    std::string command = "\"" + WinePath(KELVO_INSTALL_PROBE) + "\" \"" + temp.path() + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    framework::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);

    const DWORD start = GetTickCount();
    while (!Exists(partial) && GetTickCount() - start < 60000 &&
           WaitForSingleObject(processHandle.Get(), 0) == WAIT_TIMEOUT)
        Sleep(1);
    constexpr UINT kKilled = 99;
    TerminateProcess(processHandle.Get(), kKilled);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.Get(), &exitCode);
    ASSERT_EQ(exitCode, kKilled) << "the probe finished before it could be killed";

    const auto full = ReadBytes(SamplePath("big.dat"));
    EXPECT_FALSE(Exists(big)) << "no file under the final name";
    ASSERT_TRUE(Exists(partial));
    EXPECT_LT(ReadBytes(partial).size(), full.size());

    // The next run removes the leftover and installs the file whole.
    char dir[install::kMaxPathChars + 1] = {};
    std::strncpy(dir, temp.path().c_str(), install::kMaxPathChars);
    RecordingReporter reporter;
    install::RunInstall(dir, install::OwnInstallSource(), BuildSettings(), reporter);
    EXPECT_TRUE(reporter.shown.empty());
    EXPECT_EQ(ReadBytes(big), full);
    EXPECT_FALSE(Exists(partial));
}

}  // namespace
