// Writing an output in a folder others may share: nothing is written
// through a link that was there first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FileIo.h"
#include "TestFiles.h"
#ifdef _WIN32
#include "SymbolicLinks.h"
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// A link at `link` to the file `target`; false when none can be made here.
struct Link {
    // Making a link can fail, for example for want of a privilege on Windows, so the constructor
    // only records the outcome and the test asks Made() before it relies on the link.
    Link(const std::string& link, const std::string& target)
#ifdef _WIN32
        : scoped(link, target, /*folder=*/false) {}
    bool Made() const { return scoped.Made(); }
    testing_support::ScopedSymbolicLink scoped;
#else
    {
        // With an error code the call reports failure without throwing. Note the order of its
        // arguments: what the link points to comes first, then the link itself.
        std::error_code ec;
        fs::create_symlink(target, link, ec);
        made = !ec;
    }
    bool Made() const { return made; }
    bool made = false;
#endif
};

// A directory is listed in no fixed order, so the names are sorted before they are compared with
// an expected list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(dir))) names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIo, WritesNothingThroughALinkPlantedAtTheOutputOrBesideIt) {
    TempDir dir, elsewhere;
    const Bytes victim = {'k', 'e', 'e', 'p'}, bytes = {1, 2, 3, 4, 5};
    const std::string target = elsewhere.File("victim.dat");
    WriteFile(target, victim);
    // Both names a write touches are tried in turn: the output itself and the output with
    // ".partial" added.
    for (const char* planted : {"out.bin", "out.bin.partial"}) {
        Link link(dir.File(planted), target);
        ASSERT_TRUE(link.Made()) << planted;
        std::string error;
        // The write has to succeed with the link in the way; refusing to write would not pass. The
        // output must then be a regular file with the new bytes.
        ASSERT_TRUE(packer::WriteFileAtomically(dir.File("out.bin"), bytes, error)) << planted << ": " << error;
        EXPECT_EQ(ReadFile(target), victim) << "written through a link at " << planted;
        EXPECT_EQ(ReadFile(dir.File("out.bin")), bytes) << planted;
        EXPECT_FALSE(fs::is_symlink(fs::u8path(dir.File("out.bin")))) << "out.bin is still a link";
        std::error_code ec;
        // The output is removed so that the next round starts with only its own link in the
        // folder.
        fs::remove(fs::u8path(dir.File("out.bin")), ec);
    }
}

TEST(FileIo, LeavesOnlyTheOutputBehind) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(packer::WriteFileAtomically(dir.File("a.bin"), {7}, error)) << error;
    // The second write meets an existing file and must replace it whole, leaving no second name in
    // the folder.
    ASSERT_TRUE(packer::WriteFileAtomically(dir.File("a.bin"), {8, 9}, error)) << error;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(ReadFile(dir.File("a.bin")), (Bytes{8, 9}));
    // Missing folders are not created: the write fails, names the cause and leaves the listing as
    // it was.
    EXPECT_FALSE(packer::WriteFileAtomically(dir.File("no/such/dir/a.bin"), {1}, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.bin"});
}

}  // namespace
