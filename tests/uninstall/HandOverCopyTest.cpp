// The uninstaller's copy is started only from a file held against change
// whose bytes are those of the running uninstaller's own file, held too;
// elevated, its folder shuts out every process that is not. A small program
// stands in for the uninstaller: when started it leaves a marker.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "paths/FolderRights.h"
#include "journal/FreshFolder.h"
#include "guards/HandOverCopy.h"
#include "InstallTestSupport.h"
#include "Security.h"
#include "TestFiles.h"

namespace {

using install_test::WellKnownSid;

using install::CopyStart;
using install_test::Exists;
using install_test::ReadBytes;
using install_test::WinePath;
using testing_support::TempDir;

constexpr ACCESS_MASK kFullControl = FILE_ALL_ACCESS;
constexpr BYTE kToFoldersAndFiles = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Wine keeps no descriptor on files: the one the folder is made with is read.
TEST(HandOverFolder, ElevatedItIsForSystemAndAdministratorsOnly) {
    const char* sddl = install::HandOverFolderSecurity(true);
    ASSERT_NE(sddl, nullptr);
    framework::SecurityAttributes rights(sddl);
    ASSERT_TRUE(rights.Valid()) << sddl;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(rights.Descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the temporary folder's entries must not flow in";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(rights.Descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    ACL_SIZE_INFORMATION info{};
    ASSERT_TRUE(GetAclInformation(dacl, &info, sizeof info, AclSizeInformation));
    const WELL_KNOWN_SID_TYPE expected[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
    ASSERT_EQ(info.AceCount, 2u) << sddl;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &raw));
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        EXPECT_EQ(ace->Header.AceFlags, kToFoldersAndFiles) << "entry " << i;
        EXPECT_EQ(ace->Mask, kFullControl) << "entry " << i;
        std::vector<BYTE> who = WellKnownSid(expected[i]);
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), who.data())) << "entry " << i;
    }
    // And the folder is made with it.
    TempDir parent;
    EXPECT_TRUE(Exists(install::CreateFreshFolder(parent.path(), "kvu", install::SystemRandom, sddl)));
}

TEST(HandOverFolder, NotElevatedItKeepsWhatTheTemporaryFolderGives) {
    // The user's own process could not write into a folder of the above.
    EXPECT_EQ(install::HandOverFolderSecurity(false), nullptr);
}

// The stand-in, its copy and the marker it leaves, in a folder of the test's.
struct Stage {
    TempDir dir;
    std::string original = WinePath(KELVO_MARKER_PROGRAM);
    install::HeldFile held = install::HoldFile(original);
    std::string copy = dir.File("Uninstall.exe");
    std::string marker = dir.File("started.txt");
    std::wstring Command() const {
        const std::string line = "\"" + copy + "\" \"" + marker + "\"";
        return {line.begin(), line.end()};
    }
};

void Overwrite(const std::string& path, const std::vector<unsigned char>& bytes) {
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    testing_support::WriteFile(path, bytes);
    ASSERT_EQ(ReadBytes(path), bytes);
}

DWORD WaitForExit(const CopyStart& started) {
    EXPECT_EQ(WaitForSingleObject(started.process.Get(), 30000), WAIT_OBJECT_0);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(started.process.Get(), &code);
    return code;
}

TEST(StartCheckedCopy, StartsAnExactCopy) {
    Stage stage;
    const CopyStart started = install::StartCheckedCopy(std::move(stage.held), stage.copy, stage.Command(), stage.dir.path());
    ASSERT_TRUE(started.Started()) << install::Describe(started.failure) << ", error " << started.error;
    EXPECT_EQ(WaitForExit(started), 0u);
    EXPECT_TRUE(Exists(stage.marker)) << "the copy did not run";
    EXPECT_EQ(ReadBytes(stage.copy), ReadBytes(stage.original));
}

TEST(StartCheckedCopy, NeverStartsACopyWhoseBytesDiffer) {
    const struct {
        const char* what;
        std::function<std::vector<unsigned char>(std::vector<unsigned char>)> change;
    } cases[] = {
        {"one byte changed", [](std::vector<unsigned char> b) { b[b.size() / 2] ^= 0x01; return b; }},
        {"one byte more", [](std::vector<unsigned char> b) { b.push_back(0); return b; }},
        {"the last byte gone", [](std::vector<unsigned char> b) { b.pop_back(); return b; }},
        {"another program in its place",
         [](std::vector<unsigned char>) { return ReadBytes(WinePath(KELVO_OTHER_PROGRAM)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stage stage;
        install::CopyStartHooks hooks;
        hooks.afterCopy = [&] { Overwrite(stage.copy, c.change(ReadBytes(stage.copy))); };
        const CopyStart started =
            install::StartCheckedCopy(std::move(stage.held), stage.copy, stage.Command(), stage.dir.path(), hooks);
        EXPECT_EQ(started.failure, CopyStart::Failure::Differs) << install::Describe(started.failure);
        EXPECT_FALSE(started.process) << "a process was started";
        EXPECT_FALSE(Exists(stage.marker)) << "the changed copy ran";
    }
}

// Between the check and the start nobody can write, replace, rename or
// delete the copy.
TEST(StartCheckedCopy, HoldsTheCheckedCopyUntilItStarted) {
    Stage stage;
    const std::string other = WinePath(KELVO_OTHER_PROGRAM);
    std::vector<std::string> allowed;
    install::CopyStartHooks hooks;
    hooks.whileHeld = [&] {
        const HANDLE writer = CreateFileA(stage.copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                          FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (writer != INVALID_HANDLE_VALUE) {
            allowed.push_back("opened for writing");
            CloseHandle(writer);
        }
        if (DeleteFileA(stage.copy.c_str())) allowed.push_back("deleted");
        if (MoveFileA(stage.copy.c_str(), stage.dir.File("moved.exe").c_str())) allowed.push_back("renamed");
        if (CopyFileA(other.c_str(), stage.copy.c_str(), FALSE)) allowed.push_back("replaced");
    };
    const CopyStart started =
        install::StartCheckedCopy(std::move(stage.held), stage.copy, stage.Command(), stage.dir.path(), hooks);
    EXPECT_EQ(allowed, std::vector<std::string>{});
    ASSERT_TRUE(started.Started()) << install::Describe(started.failure) << ", error " << started.error;
    EXPECT_EQ(WaitForExit(started), 0u);
    EXPECT_TRUE(Exists(stage.marker));
    // Let go once started: the copy can be removed again.
    EXPECT_TRUE(DeleteFileA(stage.copy.c_str())) << GetLastError();
}

TEST(StartCheckedCopy, NeverOverwritesAFileAlreadyThere) {
    Stage stage;
    const std::vector<unsigned char> there = ReadBytes(WinePath(KELVO_OTHER_PROGRAM));
    testing_support::WriteFile(stage.copy, there);
    const CopyStart started = install::StartCheckedCopy(std::move(stage.held), stage.copy, stage.Command(), stage.dir.path());
    EXPECT_EQ(started.failure, CopyStart::Failure::Copy);
    EXPECT_EQ(ReadBytes(stage.copy), there);
    EXPECT_FALSE(Exists(stage.marker));
}

std::string OwnFile() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    char narrow[4 * MAX_PATH] = {};
    WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

// The running program's file is told from one with its bytes or its name.
TEST(HoldOwnImage, HoldsOnlyTheFileThisProcessRunsFrom) {
    TempDir dir;
    const std::string self = OwnFile();
    const std::string twin = dir.File("twin.exe");
    ASSERT_TRUE(CopyFileA(self.c_str(), twin.c_str(), TRUE));
    const struct {
        const char* what;
        std::string path;
        install::HeldFile::Fault fault;
    } cases[] = {
        {"the file it runs from", self, install::HeldFile::Fault::None},
        {"a copy with the same bytes", twin, install::HeldFile::Fault::NotImage},
        {"another program", WinePath(KELVO_OTHER_PROGRAM), install::HeldFile::Fault::NotImage},
        {"nothing there", dir.File("missing.exe"), install::HeldFile::Fault::Open},
    };
    for (const auto& c : cases) {
        const install::HeldFile held = install::HoldOwnImage(c.path);
        EXPECT_EQ(held.fault, c.fault) << c.what;
        EXPECT_EQ(held.Held(), static_cast<bool>(held.file)) << c.what;
    }
}

// Windows lets a running program's file be renamed and another put in its
// place; held, it cannot be, nor written or deleted.
TEST(HoldOwnImage, TheHeldFileCannotBeReplaced) {
    const std::string self = OwnFile();
    const std::string aside = self + ".aside";
    const install::HeldFile held = install::HoldOwnImage(self);
    ASSERT_TRUE(held.Held()) << held.error;
    std::vector<std::string> allowed;
    if (MoveFileA(self.c_str(), aside.c_str())) {
        allowed.push_back("renamed");
        MoveFileA(aside.c_str(), self.c_str());
    }
    const HANDLE writer = CreateFileA(self.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        allowed.push_back("opened for writing");
        CloseHandle(writer);
    }
    EXPECT_EQ(allowed, std::vector<std::string>{});
}

// An original that is not the running file is neither copied nor started.
TEST(StartCheckedCopy, NeverCopiesAnOriginalThatIsNotTheRunningFile) {
    Stage stage;
    install::HeldFile notImage = install::HoldOwnImage(stage.original);
    ASSERT_EQ(notImage.fault, install::HeldFile::Fault::NotImage);
    const CopyStart started = install::StartCheckedCopy(std::move(notImage), stage.copy, stage.Command(), stage.dir.path());
    EXPECT_EQ(started.failure, CopyStart::Failure::NotImage) << install::Describe(started.failure);
    EXPECT_FALSE(Exists(stage.copy));
    EXPECT_FALSE(Exists(stage.marker));
}

// The copy is compared with the held original, not with whatever its name
// leads to by then: here its folder is renamed away and another program put
// at its name before the copy is made.
TEST(StartCheckedCopy, ComparesWithTheHeldOriginalNotItsName) {
    Stage stage;
    const std::string folder = stage.dir.File("program"), moved = stage.dir.File("moved");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string original = folder + "\\Uninstall.exe";
    ASSERT_TRUE(CopyFileA(stage.original.c_str(), original.c_str(), TRUE));
    install::HeldFile held = install::HoldFile(original);
    ASSERT_TRUE(held.Held()) << held.error;
    if (!MoveFileA(folder.c_str(), moved.c_str())) GTEST_SKIP() << "this system keeps a held file's folder in place";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(WinePath(KELVO_OTHER_PROGRAM).c_str(), original.c_str(), TRUE));
    const CopyStart started = install::StartCheckedCopy(std::move(held), stage.copy, stage.Command(), stage.dir.path());
    EXPECT_EQ(started.failure, CopyStart::Failure::Differs) << install::Describe(started.failure);
    EXPECT_FALSE(started.process);
    EXPECT_FALSE(Exists(stage.marker));
}

}  // namespace
