// The packer's file commands: results, errors, and no half-written output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PayloadFile.h"
#include "TestFiles.h"

using Bytes = std::vector<unsigned char>;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// True when a temporary file of a write is still in the folder.
bool PartialLeft(const TempDir& dir) {
    // Only the folder itself is searched, not its subfolders, and ".partial" may stand anywhere in
    // the name.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.path())))
        if (entry.path().filename().u8string().find(".partial") != std::string::npos) return true;
    return false;
}

TEST(PayloadFile, CompressThenDecompressGivesTheFileBack) {
    TempDir dir;
    Bytes data;
    // The division and remainder bind tighter than the exclusive or: for i = 5300 it is 29 ^ 5 =
    // 24. The pattern shifts every 1000 bytes, so the data does not simply repeat, and each value
    // fits a byte.
    for (int i = 0; i < 100000; ++i) data.push_back(static_cast<unsigned char>(i % 251 ^ i / 1000));
    WriteFile(dir.File("in.bin"), data);
    std::string error;
    ASSERT_TRUE(packer::CompressFile(dir.File("in.bin"), dir.File("in.huf"), error)) << error;
    ASSERT_TRUE(packer::DecompressFile(dir.File("in.huf"), dir.File("out.bin"), error)) << error;
    EXPECT_TRUE(ReadFile(dir.File("out.bin")) == data);
    EXPECT_FALSE(PartialLeft(dir));
}

TEST(PayloadFile, ReplacesAnExistingOutput) {
    TempDir dir;
    WriteFile(dir.File("in.bin"), {1, 2, 3});
    // The old output is much longer than the three input bytes, so a write that failed to cut the
    // file would leave a tail of nines.
    WriteFile(dir.File("out.huf"), Bytes(5000, 9));
    std::string error;
    ASSERT_TRUE(packer::CompressFile(dir.File("in.bin"), dir.File("out.huf"), error)) << error;
    Bytes back;
    const Bytes stream = ReadFile(dir.File("out.huf"));
    // The stream is decoded in memory, so this checks what CompressFile wrote without going
    // through DecompressFile.
    ASSERT_TRUE(packer::DecompressBytes(stream.data(), stream.size(), back));
    EXPECT_EQ(back, (Bytes{1, 2, 3}));
}

TEST(PayloadFile, FailuresNameTheCauseAndLeaveTheOutputAlone) {
    TempDir dir;
    const Bytes earlier = {'o', 'l', 'd'};
    // This file stands at the output path before any command runs. A failed command must leave it
    // byte for byte, so it also serves for the next case.
    WriteFile(dir.File("out.bin"), earlier);
    WriteFile(dir.File("cut.huf"), {0xB0, 0xAC});          // no end code
    WriteFile(dir.File("twice.huf"), {0xB0, 0xAC, 0x20});  // 'a' escaped twice
    WriteFile(dir.File("empty.huf"), {});
    // A good input, so in the case with the missing output folder nothing but the output can be
    // the cause.
    WriteFile(dir.File("plain.bin"), {1, 2, 3});

    const struct {
        const char* name;
        bool compress;
        // The reason is only a part of the expected message, so the rest of the wording may change
        // freely.
        std::string in, out, reason;
    } cases[] = {
        {"missing input", true, dir.File("absent.bin"), dir.File("out.bin"), "cannot open"},
        {"missing input", false, dir.File("absent.huf"), dir.File("out.bin"), "cannot open"},
        {"unwritable output", true, dir.File("plain.bin"), dir.File("no/such/dir/x.huf"), "cannot create"},
        {"stream cut short", false, dir.File("cut.huf"), dir.File("out.bin"), "corrupt stream"},
        {"byte escaped twice", false, dir.File("twice.huf"), dir.File("out.bin"), "corrupt stream"},
        {"empty stream", false, dir.File("empty.huf"), dir.File("out.bin"), "corrupt stream"},
    };
    for (const auto& c : cases) {
        // The text is new for each case, so a message left from an earlier failure cannot satisfy
        // the check.
        std::string error;
        const bool ok = c.compress ? packer::CompressFile(c.in, c.out, error)
                                   : packer::DecompressFile(c.in, c.out, error);
        EXPECT_FALSE(ok) << c.name;
        // The command must say why it failed; returning false is not enough.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(ReadFile(dir.File("out.bin")), earlier) << c.name;
        EXPECT_FALSE(PartialLeft(dir)) << c.name;
    }
}

}  // namespace
