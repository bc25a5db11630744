// The one home of file changes against planted links: a folder of links made
// from outside Wine (make_link_fixture.cmake) into a victim's folder, whose
// files must come out whole whatever is asked. Under Wine a symbolic link to
// a folder reads as a reparse point and one to a file does not; and Wine
// follows links even when asked not to, so where Windows would remove or
// move the link itself, Wine must leave it alone. The checks accept either,
// never the loss of what the link leads to.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "FileSystem.h"
#include "Handles.h"
#include "TestFiles.h"

namespace {

namespace fs = framework::fs;
using testing_support::ReadFile;

// Wine shows the Unix root as drive Z:, so an absolute path "/tmp/links" becomes "Z:\tmp\links".
std::string WinePath(std::string unixPath) {
    for (char& c : unixPath)
        if (c == '/') c = '\\';
    return "Z:" + unixPath;
}

// The build must define the macro as an absolute Unix path. The two paths below are built from
// this one and must stay after it, since constants of one file are set up in the order they stand.
const std::string kRoot = WinePath(KELVO_LINK_FIXTURE);
const std::string kVictim = kRoot + "\\victim";
const std::string kPlace = kRoot + "\\place";

// Reads the file as raw bytes, so the comparisons see line ends and the length exactly as they are
// on the disk.
std::string Text(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Folders count as well as files. Any failure to read the attributes comes out as "not there", not
// just a missing name.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CREATE_ALWAYS empties a file that is there already. The handle closes on return, which matters
// because it shares nothing: the next step could not open or delete the file before. A failed
// ASSERT here leaves this helper only, and the test goes on.
void Write(const std::string& path, const std::string& text) {
    framework::UniqueFile file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// Every file of the victim is there with its bytes.
void VictimWhole(const char* after) {
    // EXPECT and not ASSERT, so that one lost file does not hide the others.
    EXPECT_EQ(Text(kVictim + "\\keep.txt"), "the victim's own") << after;
    EXPECT_EQ(Text(kVictim + "\\sub\\deep.txt"), "deeper") << after;
    EXPECT_EQ(Text(kVictim + "\\shared.txt"), "one file, two names") << after;
    EXPECT_TRUE(Exists(kVictim + "\\empty")) << after;
}

// Either the link itself went (Windows), or it was left alone and said so
// (a system that follows links).
void LinkGoneOrLeft(const fs::Result& result, const std::string& link, const char* what) {
    if (result.Ok()) {
        EXPECT_FALSE(Exists(link)) << what << ": reported done, but " << link << " is there";
    } else {
        // A refusal for any other reason, such as Missing or Failed, does not pass: the link must
        // have been recognised as one.
        EXPECT_EQ(result.fault, fs::Fault::Link) << what << ": " << fs::FaultText(result.fault);
        EXPECT_TRUE(Exists(link)) << what;
    }
}

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixture that was never made would turn many answers into Missing, so the setup stops
        // here and says where it looked.
        ASSERT_TRUE(Exists(kPlace + "\\real\\own.txt")) << "no link fixture at " << kRoot;
    }
    // Runs after a test that stopped at an ASSERT too, so each test of this fixture ends with a
    // look at the victim's files, whatever it was about.
    void TearDown() override { VictimWhole("after the test"); }
};

TEST_F(FileSystemTest, AFolderLinkIsSeenAsALinkAndSoIsAnythingReachedThroughIt) {
    // Bin leads to the victim's folder. It has to read as a link and as a folder at once, since
    // the checks below give different faults for the two.
    const fs::Node link = fs::Look(kPlace + "\\Bin");
    EXPECT_TRUE(link.IsLink());
    EXPECT_TRUE(link.IsFolder());
    EXPECT_FALSE(fs::Look(kPlace + "\\real").IsLink());

    // "Bin\sub" is an ordinary folder at its end and a link one step earlier, so looking at the
    // last name alone would let it through. "real\own.txt" has no link in its path but is a file,
    // hence WrongKind.
    struct Case {
        const char* name;
        fs::Fault expected;
    } const cases[] = {
        {.name = "real", .expected = fs::Fault::None},
        {.name = "Bin", .expected = fs::Fault::Link},
        {.name = "Bin\\sub", .expected = fs::Fault::Link},
        {.name = "EmptyLink", .expected = fs::Fault::Link},
        {.name = "absent", .expected = fs::Fault::Missing},
        {.name = "real\\own.txt", .expected = fs::Fault::WrongKind},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::CheckFolderName(kPlace + "\\" + c.name).fault, c.expected) << c.name;
}

TEST_F(FileSystemTest, DeletingNeverReachesWhatALinkLeadsTo) {
    LinkGoneOrLeft(fs::DeleteFile(kPlace + "\\file.lnk"), kPlace + "\\file.lnk", "a file link");
    // These two are plain files behind a folder link: the path to them is refused, not the files.
    EXPECT_EQ(fs::DeleteFile(kPlace + "\\Bin\\keep.txt").fault, fs::Fault::Link);
    EXPECT_EQ(fs::DeleteFile(kPlace + "\\Bin\\sub\\deep.txt").fault, fs::Fault::Link);
    // Asked to delete a file, the call refuses Bin for being a folder, before its being a link
    // counts.
    EXPECT_EQ(fs::DeleteFile(kPlace + "\\Bin").fault, fs::Fault::WrongKind);
    // One name of a file with two goes; the other keeps the bytes.
    const std::string second = kPlace + "\\real\\second-name.txt";
    // The second name lies in a real folder, so no link is in the way and the delete has to
    // succeed. TearDown then reads shared.txt under its first name.
    ASSERT_TRUE(CreateHardLinkA(second.c_str(), (kVictim + "\\shared.txt").c_str(), nullptr));
    ASSERT_TRUE(fs::DeleteFile(second).Ok());
    EXPECT_FALSE(Exists(second));
}

TEST_F(FileSystemTest, DeletesPlainAndReadOnlyFilesByName) {
    const std::string plain = kPlace + "\\real\\plain.txt", locked = kPlace + "\\real\\locked.txt";
    Write(plain, "x");
    Write(locked, "y");
    // Windows refuses a plain delete of a read-only file, so DeleteFile has to get past the
    // attribute by itself.
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const std::string& path : {plain, locked}) {
        const fs::Result deleted = fs::DeleteFile(path);
        EXPECT_TRUE(deleted.Ok()) << path << ": " << fs::FaultText(deleted.fault) << " " << deleted.error;
        EXPECT_FALSE(Exists(path)) << path;
    }
    // A file that is gone and a file in a folder that never was give the same fault.
    EXPECT_EQ(fs::DeleteFile(plain).fault, fs::Fault::Missing);
    EXPECT_EQ(fs::DeleteFile(kPlace + "\\nowhere\\x.txt").fault, fs::Fault::Missing);
}

TEST_F(FileSystemTest, RemovingAFolderLinkNeverRemovesItsTarget) {
    // The empty target is what a followed link would take with it.
    LinkGoneOrLeft(fs::RemoveFolder(kPlace + "\\EmptyLink"), kPlace + "\\EmptyLink", "a link to an empty folder");
    LinkGoneOrLeft(fs::RemoveFolder(kPlace + "\\Bin"), kPlace + "\\Bin", "a link to a full folder");
    // The folder is empty and could be removed, so the link on the way to it is the one reason to
    // refuse.
    EXPECT_EQ(fs::RemoveFolder(kPlace + "\\Bin\\empty").fault, fs::Fault::Link);

    const std::string empty = kPlace + "\\real\\gone";
    ASSERT_TRUE(CreateDirectoryA(empty.c_str(), nullptr));
    EXPECT_TRUE(fs::RemoveFolder(empty).Ok());
    EXPECT_FALSE(Exists(empty));
    // "real" holds own.txt, which SetUp needs. The call must not empty a folder to remove it, and
    // must hand on the system's own error.
    const fs::Result full = fs::RemoveFolder(kPlace + "\\real");
    EXPECT_EQ(full.fault, fs::Fault::Failed);
    EXPECT_EQ(full.error, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
}

TEST_F(FileSystemTest, MovesRenameTheNameAndNeverReplaceOrGoThroughALink) {
    const std::string from = kPlace + "\\real\\a.txt", to = kPlace + "\\real\\b.txt";
    Write(from, "a");
    ASSERT_TRUE(fs::MoveFile(from, to).Ok());
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(Text(to), "a");

    // Now both names are taken. The refused move has to leave both files with their own text, "new
    // a" and "a".
    Write(from, "new a");
    EXPECT_EQ(fs::MoveFile(from, to).fault, fs::Fault::Exists);
    EXPECT_EQ(Text(from), "new a");
    EXPECT_EQ(Text(to), "a");

    // Into a folder reached through a link, out of one, and a file link.
    EXPECT_EQ(fs::MoveFile(from, kPlace + "\\Bin\\planted.txt").fault, fs::Fault::Link);
    // Looks from the victim's side: a move that followed Bin would have put the file here.
    EXPECT_FALSE(Exists(kVictim + "\\planted.txt"));
    EXPECT_EQ(fs::MoveFile(kPlace + "\\Bin\\keep.txt", kPlace + "\\real\\taken.txt").fault, fs::Fault::Link);
    const fs::Result linkMoved = fs::MoveFile(kPlace + "\\file.lnk", kPlace + "\\real\\moved.lnk");
    if (linkMoved.Ok()) {
        EXPECT_TRUE(fs::Look(kPlace + "\\real\\moved.lnk").IsLink()) << "the link moved as a link";
    } else {
        EXPECT_EQ(linkMoved.fault, fs::Fault::Link);
    }
    EXPECT_FALSE(Exists(kPlace + "\\real\\taken.txt"));
    // Takes away what the test made, so the fixture is found as it was by the tests that share it.
    ASSERT_TRUE(fs::DeleteFile(from).Ok());
    ASSERT_TRUE(fs::DeleteFile(to).Ok());
}

TEST_F(FileSystemTest, AMoveToAnotherVolumeCopiesTheBytesThenDeletesTheName) {
    const std::string other = WinePath(KELVO_OTHER_VOLUME);
    // Without a second volume there is nothing to copy across. TearDown still runs after the skip.
    if (!Exists(other)) GTEST_SKIP() << "no folder on another volume at " << other;
    const std::string here = kPlace + "\\real\\away.txt", away = other + "\\away.txt";
    Write(here, "travels");
    // Half a copy, left by a kill: taken away, never taken for the file.
    Write(away + ".part", "tra");
    // The attribute has two jobs: it must arrive with the copy, and it must not keep the original
    // from being deleted once the copy is whole.
    ASSERT_TRUE(SetFileAttributesA(here.c_str(), FILE_ATTRIBUTE_READONLY));
    const fs::Result there = fs::MoveFile(here, away);
    ASSERT_TRUE(there.Ok()) << fs::FaultText(there.fault) << " " << there.error;
    EXPECT_FALSE(Exists(here));
    // The stale part held "tra": the full word shows that it was neither kept as the file nor
    // added to.
    EXPECT_EQ(Text(away), "travels");
    EXPECT_FALSE(Exists(away + ".part"));
    EXPECT_TRUE(GetFileAttributesA(away.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The way back starts from a read-only file on the other volume, so the same rules are tried
    // in the other direction.
    const fs::Result back = fs::MoveFile(away, here);
    ASSERT_TRUE(back.Ok()) << fs::FaultText(back.fault) << " " << back.error;
    EXPECT_FALSE(Exists(away));
    EXPECT_EQ(Text(here), "travels");
    EXPECT_TRUE(fs::DeleteFile(here).Ok());
    // A link is never copied in place of a move.
    EXPECT_EQ(fs::MoveFile(kPlace + "\\file.lnk", other + "\\copied.lnk").fault, fs::Fault::Link);
    EXPECT_FALSE(Exists(other + "\\copied.lnk"));
}

TEST_F(FileSystemTest, NothingIsCreatedThroughALink) {
    // The new name is free, but its parent is the link, so making it would put a folder into the
    // victim.
    EXPECT_EQ(fs::CreateFolder(kPlace + "\\Bin\\made").fault, fs::Fault::Link);
    EXPECT_FALSE(Exists(kVictim + "\\made"));
    // Here the link is the name asked for, not a step on the way: the name is taken, and that is
    // the fault.
    EXPECT_EQ(fs::CreateFolder(kPlace + "\\Bin").fault, fs::Fault::Exists);
    // Missing parents are not made along the way.
    EXPECT_EQ(fs::CreateFolder(kPlace + "\\nowhere\\made").fault, fs::Fault::Missing);

    // Each CreateNewFile call below reports through this one result, so it has to be read before
    // the next call.
    fs::Result created;
    EXPECT_FALSE(fs::CreateNewFile(kPlace + "\\Bin\\new.txt", 0, FILE_ATTRIBUTE_NORMAL, created));
    EXPECT_EQ(created.fault, fs::Fault::Link);
    EXPECT_FALSE(Exists(kVictim + "\\new.txt"));
    // The link's own name counts as taken. Opening it instead would reach the file it leads to.
    EXPECT_FALSE(fs::CreateNewFile(kPlace + "\\file.lnk", 0, FILE_ATTRIBUTE_NORMAL, created));
    EXPECT_EQ(created.fault, fs::Fault::Exists);

    const std::string folder = kPlace + "\\real\\fresh";
    ASSERT_TRUE(fs::CreateFolder(folder).Ok());
    framework::UniqueFile file = fs::CreateNewFile(folder + "\\new.txt", 0, FILE_ATTRIBUTE_NORMAL, created);
    EXPECT_TRUE(file) << fs::FaultText(created.fault);
    // The handle is closed before the delete, so that the test's own open file cannot stand in the
    // way of removing it or its folder.
    file.Reset();
    EXPECT_TRUE(fs::DeleteFile(folder + "\\new.txt").Ok());
    EXPECT_TRUE(fs::RemoveFolder(folder).Ok());
}

TEST_F(FileSystemTest, OpeningForReadingRefusesLinksAndFilesWithOtherNames) {
    // singleName asks for a file that has no second hard link. The two rows for shared.txt differ
    // in this flag alone: ManyNames with it, no fault without it.
    struct Case {
        const char* name;
        bool singleName;
        fs::Fault expected;
    } const cases[] = {
        {.name = "real\\own.txt", .singleName = true, .expected = fs::Fault::None},
        {.name = "file.lnk", .singleName = false, .expected = fs::Fault::Link},
        {.name = "Bin\\keep.txt", .singleName = false, .expected = fs::Fault::Link},
        {.name = "shared.txt", .singleName = true, .expected = fs::Fault::ManyNames},
        {.name = "shared.txt", .singleName = false, .expected = fs::Fault::None},
        {.name = "real", .singleName = false, .expected = fs::Fault::WrongKind},
        {.name = "absent.txt", .singleName = false, .expected = fs::Fault::Missing},
    };
    for (const Case& c : cases) {
        fs::Result opened;
        const framework::UniqueFile file =
            fs::OpenExistingFile(kPlace + "\\" + c.name, GENERIC_READ, FILE_SHARE_READ, c.singleName, opened);
        EXPECT_EQ(opened.fault, c.expected) << c.name << ": " << fs::FaultText(opened.fault);
        // The handle and the fault must agree: a file comes back exactly when there is no fault,
        // so a caller may test either.
        EXPECT_EQ(static_cast<bool>(file), c.expected == fs::Fault::None) << c.name;
    }
}

TEST(DriveKind, AFixedDiskThatKeepsRightsIsTrustedAndAMissingDriveIsNot) {
    const fs::DriveKind system = fs::DriveOf("C:\\");
    EXPECT_TRUE(system.present);
    EXPECT_TRUE(system.fixed);
    EXPECT_TRUE(system.keepsRights);
    EXPECT_TRUE(system.Trusted());
    // Relies on no drive being mapped at Q: where the tests run.
    const fs::DriveKind none = fs::DriveOf("Q:\\");
    EXPECT_FALSE(none.present);
    EXPECT_FALSE(none.Trusted());
}

}  // namespace
