// The rights that the backup folder and a product folder get as they are
// made, read back entry by entry through the ACL API. (Wine keeps no
// descriptor on files, so the descriptor itself is what can be checked.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "paths/FolderRights.h"
#include "journal/FreshFolder.h"
#include "InstallTestSupport.h"
#include "Security.h"
#include "TestFiles.h"

namespace {

using install_test::WellKnownSid;

constexpr ACCESS_MASK kFullControl = FILE_ALL_ACCESS;                            // 0x1F01FF
constexpr ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;  // 0x1200A9
// The two flags make 0x03, so files and subfolders made later below the folder take the same
// entry.
constexpr BYTE kToFoldersAndFiles = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// One expected entry of the list: the account, and its access mask compared bit for bit, so a
// right too many fails as much as one missing.
struct Entry {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK rights;
};

// Converts the SDDL text to a descriptor and compares its access list with expected by position,
// so the order of the entries counts too. A failed ASSERT leaves this function only; the calling
// test goes on after it.
void ExpectOnly(const char* sddl, const std::vector<Entry>& expected) {
    framework::SecurityAttributes rights(sddl);
    ASSERT_TRUE(rights.Valid()) << sddl;
    ASSERT_NE(rights.Get(), nullptr);
    EXPECT_FALSE(rights.Get()->bInheritHandle);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(rights.Descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << sddl << ": the parent's entries must not flow in";

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(rights.Descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << sddl << ": no list is full access for everyone";
    ACL_SIZE_INFORMATION info{};
    ASSERT_TRUE(GetAclInformation(dacl, &info, sizeof info, AclSizeInformation));
    // Must stop here on a mismatch: the loop below indexes expected by the list's own count, and
    // an extra entry would read past its end.
    ASSERT_EQ(info.AceCount, expected.size()) << sddl;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &raw));
        // Allow and deny entries share this layout of header, mask and SID, so the fields can
        // still be read when the type check below fails on a deny entry.
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << sddl << " entry " << i;
        // Compared whole, not masked: an entry taken from a parent also carries INHERITED_ACE
        // (0x10), giving 0x13 instead of 0x03.
        EXPECT_EQ(ace->Header.AceFlags, kToFoldersAndFiles) << sddl << " entry " << i << ": nothing inherited";
        EXPECT_EQ(ace->Mask, expected[i].rights) << sddl << " entry " << i;
        std::vector<BYTE> who = WellKnownSid(expected[i].who);
        // SidStart is the first DWORD of a SID stored in place at the end of the entry, so its
        // address is the SID's. The cast is there because EqualSid takes non-const pointers.
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), who.data())) << sddl << " entry " << i;
    }
}

TEST(FolderRights, TheBackupFolderIsForSystemAndAdministratorsOnly) {
    ExpectOnly(install::kBackupFolderSecurity,
               {{WinLocalSystemSid, kFullControl}, {WinBuiltinAdministratorsSid, kFullControl}});
}

TEST(FolderRights, AProductFolderGetsWhatProgramFoldersGive) {
    ExpectOnly(install::kProductFolderSecurity, {{WinLocalSystemSid, kFullControl},
                                                 {WinBuiltinAdministratorsSid, kFullControl},
                                                 {WinBuiltinUsersSid, kReadAndExecute},
                                                 {WinAuthenticatedUserSid, kReadAndExecute}});
}

TEST(FolderRights, AFolderIsMadeWithItsRightsOrNotAtAll) {
    testing_support::TempDir parent;
    const std::string made = install::CreateFreshFolder(parent.path(), "kvt", install::SystemRandom,
                                                        install::kBackupFolderSecurity);
    EXPECT_TRUE(install_test::Exists(made)) << made;
    // The unclosed entry makes the text invalid SDDL, and the empty string returned stands for
    // failure.
    EXPECT_EQ(install::CreateFreshFolder(parent.path(), "kvt", install::SystemRandom, "D:P(nonsense"), "")
        << "rights that do not convert make no folder without them";
    // Only the first call's folder is there, so the failed call left nothing behind.
    EXPECT_EQ(install_test::ListTree(parent.path()).size(), 1u);
}

}  // namespace
