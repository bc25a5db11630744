// The installer lock: taken by one installer at a time, never taken when
// its name is someone else's, never joined without a mutex, and made with
// rights for SYSTEM and Administrators only. Wine has no private
// namespaces, so these run against the global name; where Windows has them,
// a squatter of the global name blocks nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Handles.h"
#include "InstallTestSupport.h"
#include "guards/InstallerLock.h"
#include "Security.h"

namespace {

using install_test::WellKnownSid;

using install::InstallerLock;

TEST(InstallerLock, OneAtATime) {
    std::optional<InstallerLock> first = InstallerLock::Take();
    ASSERT_TRUE(first) << "a free lock was not taken";
    EXPECT_FALSE(InstallerLock::Take()) << "a second installer took a held lock";
    first.reset();
    EXPECT_TRUE(InstallerLock::Take()) << "a lock let go was not free again";
}

TEST(InstallerLock, ANameSomeoneElseMadeIsNeverTaken) {
    const struct {
        const char* what;
        std::function<HANDLE()> squat;
    } cases[] = {
        {"an event under the name", [] { return CreateEventW(nullptr, TRUE, FALSE, install::kInstallerLockName); }},
        {"a mutex someone else made", [] { return CreateMutexW(nullptr, FALSE, install::kInstallerLockName); }},
        {"a semaphore under the name",
         [] { return CreateSemaphoreW(nullptr, 0, 1, install::kInstallerLockName); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        framework::UniqueHandle squatter(c.squat());
        ASSERT_TRUE(squatter) << GetLastError();
        if (install::PrivateNamespacesAvailable()) {
            // The lock is not under that name at all.
            EXPECT_TRUE(InstallerLock::Take());
        } else {
            EXPECT_FALSE(InstallerLock::Take()) << "taken with the name held by another";
            EXPECT_FALSE(InstallerLock::Take()) << "taken at the second try";
        }
        squatter.Reset();
        EXPECT_TRUE(InstallerLock::Take()) << "the name was still taken once the squatter went";
    }
}

TEST(InstallerLock, TheCopyJoinsAHeldLockAndKeepsItHeld) {
    std::optional<InstallerLock> starter = InstallerLock::Take();
    ASSERT_TRUE(starter);
    std::optional<InstallerLock> copy = InstallerLock::Join();
    ASSERT_TRUE(copy) << "the copy could not join its starter's lock";
    starter.reset();
    EXPECT_FALSE(InstallerLock::Take()) << "the lock was free while the copy still worked";
    copy.reset();
    EXPECT_TRUE(InstallerLock::Take());
}

TEST(InstallerLock, TheCopyNeverGoesOnWithoutTheLock) {
    if (install::PrivateNamespacesAvailable()) GTEST_SKIP() << "the global name is not the lock here";
    framework::UniqueHandle squatter(CreateEventW(nullptr, TRUE, FALSE, install::kInstallerLockName));
    ASSERT_TRUE(squatter);
    EXPECT_FALSE(InstallerLock::Join()) << "joined with no mutex to hold";
    squatter.Reset();
    EXPECT_TRUE(InstallerLock::Join()) << "a free name could not be joined";
}

// Wine keeps no security on kernel objects: the descriptor the lock is made
// with is what can be read back, entry by entry.
TEST(InstallerLock, OnlySystemAndAdministratorsMayOpenIt) {
    framework::SecurityAttributes rights(install::kInstallerLockSecurity);
    ASSERT_TRUE(rights.Valid());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(rights.Descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "entries from elsewhere must not flow in";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(rights.Descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << "no list is full access for everyone";
    ACL_SIZE_INFORMATION info{};
    ASSERT_TRUE(GetAclInformation(dacl, &info, sizeof info, AclSizeInformation));
    const WELL_KNOWN_SID_TYPE expected[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
    ASSERT_EQ(info.AceCount, 2u);
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &raw));
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        EXPECT_EQ(ace->Header.AceFlags, 0) << "entry " << i;
        EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(GENERIC_ALL)) << "entry " << i;
        std::vector<BYTE> who = WellKnownSid(expected[i]);
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), who.data())) << "entry " << i;
    }
}

}  // namespace
