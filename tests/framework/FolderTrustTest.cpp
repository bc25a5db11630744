// Which folders only administrators can change, judged on descriptors built
// here (Wine keeps no security on files, so the rules are tested on the
// descriptors themselves), and the rights our own folders are made with.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "paths/FolderRights.h"
#include "FolderTrust.h"
#include "Security.h"

namespace {

constexpr const char* kInstaller = "S-1-5-21-1-2-3-1001";
constexpr const char* kOtherUser = "S-1-5-21-1-2-3-1002";
constexpr const char* kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct Sid {
    explicit Sid(const char* text) { ConvertStringSidToSidA(text, &sid); }
    ~Sid() { LocalFree(sid); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    PSID sid = nullptr;
};

framework::TrustFinding Judge(const std::string& sddl) {
    framework::SecurityAttributes descriptor(sddl.c_str());
    EXPECT_TRUE(descriptor.Valid()) << sddl;
    const Sid installer(kInstaller);
    return framework::JudgeDescriptor(descriptor.Descriptor(), installer.sid);
}

TEST(FolderTrust, OwnersAndRightsTable) {
    const std::string other = kOtherUser, ti = kTrustedInstaller, me = kInstaller;
    struct Case {
        const char* what;
        std::string sddl;
        bool trusted;
        const char* why;  // part of the reason when not trusted
    } const cases[] = {
        {.what = "a program folder's rights",
         .sddl = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AU)",
         .trusted = true, .why = ""},
        {.what = "SYSTEM's, everyone reads", .sddl = "O:SYD:(A;;FA;;;SY)(A;;0x1200a9;;;WD)", .trusted = true,
         .why = ""},
        {.what = "TrustedInstaller's", .sddl = "O:" + ti + "D:(A;;FA;;;" + ti + ")(A;;0x1200a9;;;BU)",
         .trusted = true, .why = ""},
        {.what = "the installing account's own", .sddl = "O:" + me + "D:(A;OICI;FA;;;" + me + ")(A;;FA;;;SY)",
         .trusted = true, .why = ""},
        {.what = "what a creator gets, and a deny", .sddl = "O:BAD:(D;;FA;;;BU)(A;OICIIO;FA;;;CO)(A;;FA;;;BA)",
         .trusted = true, .why = ""},
        {.what = "owned by another user", .sddl = "O:" + other + "D:(A;;FA;;;BA)", .trusted = false,
         .why = "owned by S-1-5-21-1-2-3-1002"},
        {.what = "users may change it", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICI;0x1301bf;;;BU)", .trusted = false,
         .why = "lets S-1-5-32-545"},
        {.what = "users may add folders", .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x4;;;AU)", .trusted = false,
         .why = "lets S-1-5-11"},
        {.what = "users may add files", .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", .trusted = false,
         .why = "lets S-1-5-32-545"},
        {.what = "everyone gets all, inherited below only", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;WD)",
         .trusted = false, .why = "lets S-1-1-0"},
        {.what = "users may change the rights", .sddl = "O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", .trusted = false,
         .why = "lets S-1-5-32-545"},
        {.what = "users may take it", .sddl = "O:BAD:(A;;FA;;;BA)(A;;WO;;;BU)", .trusted = false,
         .why = "lets S-1-5-32-545"},
        {.what = "users may delete it", .sddl = "O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", .trusted = false,
         .why = "lets S-1-5-32-545"},
        {.what = "another user may delete children", .sddl = "O:BAD:(A;;FA;;;BA)(A;;DC;;;" + other + ")",
         .trusted = false, .why = "lets S-1-5-21-1-2-3-1002"},
        {.what = "no owner", .sddl = "D:(A;;FA;;;BA)", .trusted = false, .why = "no owner"},
    };
    for (const Case& c : cases) {
        const framework::TrustFinding finding = Judge(c.sddl);
        EXPECT_EQ(finding.trusted, c.trusted) << c.what << ": " << finding.why;
        if (!c.trusted) {
            EXPECT_NE(finding.why.find(c.why), std::string::npos) << c.what << ": " << finding.why;
        }
    }
}

// A null access list lets everyone do everything. Built by hand: SDDL
// parsers differ on how they read NO_ACCESS_CONTROL.
TEST(FolderTrust, NoAccessListIsEveryonesFolder) {
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    const Sid administrators("BA");
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators.sid, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    const framework::TrustFinding finding = framework::JudgeDescriptor(&descriptor, nullptr);
    EXPECT_FALSE(finding.trusted);
    EXPECT_NE(finding.why.find("no access list"), std::string::npos) << finding.why;
}

// The rights we give our folders are rights we would accept.
TEST(FolderTrust, FoldersMadeWithOurRightsAreTrusted) {
    for (const char* rights : {install::kProductFolderSecurity, install::kBackupFolderSecurity}) {
        const framework::TrustFinding finding = Judge(std::string("O:BA") + rights);
        EXPECT_TRUE(finding.trusted) << rights << ": " << finding.why;
    }
}

TEST(FolderTrust, AFolderOnDiskIsReadAndJudged) {
    // Wine gives every file one descriptor: the running account owns it and
    // only it and SYSTEM may change it.
    const framework::TrustFinding system = framework::JudgeFolder("C:\\windows");
    EXPECT_TRUE(system.trusted) << system.why;
    const framework::TrustFinding missing = framework::JudgeFolder("C:\\no such folder here");
    EXPECT_FALSE(missing.trusted);
    EXPECT_NE(missing.why.find("cannot be read"), std::string::npos) << missing.why;
}

}  // namespace
