// Which folders only administrators can change, judged on descriptors built
// here (Wine keeps no security on files, so the rules are tested on the
// descriptors themselves), and the rights our own folders are made with.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "paths/FolderRights.h"
#include "FolderTrust.h"
#include "Security.h"

namespace {

// Two accounts of the same machine part, apart in the last number only (1001 and 1002), so a judge
// that compared less than the whole SID would mix them up.
constexpr const char* kInstaller = "S-1-5-21-1-2-3-1001";
constexpr const char* kOtherUser = "S-1-5-21-1-2-3-1002";
constexpr const char* kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Owns the SID that ConvertStringSidToSidA allocates and LocalFree must release; a copy would free
// it twice. Besides "S-1-..." the text may be a two-letter SDDL name such as "SY" or "BA". Text
// that cannot be read leaves a null SID, which LocalFree accepts.
struct Sid {
    explicit Sid(const char* text) { ConvertStringSidToSidA(text, &sid); }
    ~Sid() { LocalFree(sid); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    PSID sid = nullptr;
};

// Who runs the install, as the judge is told.
enum class Account {
    PlainUser,   // an administrator's own account: its processes that are not elevated carry its SID too
    System,      // the local system account
    OwnsSystem,  // an account that owns the system folder already (as under Wine)
};

// Builds the descriptor from its SDDL text and has it judged by the folder rules or, with root
// set, by the drive root rules.
framework::TrustFinding Judge(const std::string& sddl, Account account, bool root) {
    const Sid installer(kInstaller), system("SY");
    framework::Installer who;
    // who only borrows the SID, so both Sid objects must live until the judge has returned.
    // OwnsSystem uses the same SID as PlainUser and differs from it in the trusted flag alone.
    who.sid = account == Account::System ? system.sid : installer.sid;
    who.trusted = account != Account::PlainUser;
    framework::SecurityAttributes descriptor(sddl.c_str());
    EXPECT_TRUE(descriptor.Valid()) << sddl;
    return root ? framework::JudgeRootDescriptor(descriptor.Descriptor(), who)
                : framework::JudgeDescriptor(descriptor.Descriptor(), who);
}

// A row that names no account is judged for PlainUser, the strictest of the three. A row that
// expects a refusal should give a why, since the empty default is found in any text.
struct Case {
    const char* what;
    std::string sddl;
    bool trusted;
    const char* why = "";  // part of the reason when not trusted
    Account account = Account::PlainUser;
};

void ExpectJudged(const std::vector<Case>& cases, bool root) {
    for (const Case& c : cases) {
        const framework::TrustFinding finding = Judge(c.sddl, c.account, root);
        EXPECT_EQ(finding.trusted, c.trusted) << c.what << ": " << finding.why;
        if (!c.trusted) {
            // Looks for a part of the reason, so that a row passes only when it was refused on the
            // expected ground and not on some other.
            EXPECT_NE(finding.why.find(c.why), std::string::npos) << c.what << ": " << finding.why;
        }
    }
}

// Short names for building SDDL text. They stand before the constant below because that one is put
// together from them as the file's constants are set up.
const std::string other = kOtherUser, ti = kTrustedInstaller, me = kInstaller;
// What Wine makes up for every file: the running account owns it and has
// full control, SYSTEM too, everyone reads.
const std::string wine = "O:" + me + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + me + ")(A;OICI;0x1200a9;;;WD)";

// An entry reads (type;inheritance;rights;;;who). WD means two things by its place: as a right it
// is changing the access list, as an account it is Everyone. OICI hands an entry down to files and
// folders; with IO added it counts below the folder and not on it.
TEST(FolderTrust, OwnersAndRightsTable) {
    // Most refused rows start from a folder that Administrators own and fully control and add one
    // entry, so that entry alone decides. Entries with IO count here too, since whatever is put
    // into the folder later gets them: everyone's GA is refused, though it does not act on the
    // folder itself. CO passes, as it becomes the account that creates the item, while CG becomes
    // that account's group, which may hold many users. The closing false picks JudgeDescriptor.
    ExpectJudged(
        {
            {.what = "a program folder's rights",
             .sddl = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AU)",
             .trusted = true},
            {.what = "SYSTEM's, everyone reads", .sddl = "O:SYD:(A;;FA;;;SY)(A;;0x1200a9;;;WD)", .trusted = true},
            {.what = "TrustedInstaller's", .sddl = "O:" + ti + "D:(A;;FA;;;" + ti + ")(A;;0x1200a9;;;BU)",
             .trusted = true},
            {.what = "reading and running in generic words", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICI;GRGX;;;AU)",
             .trusted = true},
            {.what = "what a creator gets, and a deny", .sddl = "O:BAD:(D;;FA;;;BU)(A;OICIIO;FA;;;CO)(A;;FA;;;BA)",
             .trusted = true},
            {.what = "owned by another user", .sddl = "O:" + other + "D:(A;;FA;;;BA)", .trusted = false,
             .why = "owned by S-1-5-21-1-2-3-1002"},
            {.what = "users may change it", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICI;0x1301bf;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may add folders", .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x4;;;AU)", .trusted = false,
             .why = "lets S-1-5-11"},
            {.what = "users may add files", .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may write attributes: an empty folder becomes a junction",
             .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x100;;;BU)", .trusted = false, .why = "lets S-1-5-32-545"},
            {.what = "users may write extended attributes", .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x10;;;BU)",
             .trusted = false, .why = "lets S-1-5-32-545"},
            {.what = "users may write, in generic words", .sddl = "O:BAD:(A;;FA;;;BA)(A;;GW;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "everyone gets all, inherited below only", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;WD)",
             .trusted = false, .why = "lets S-1-1-0"},
            {.what = "the creator's group gets all below: every user on a domain",
             .sddl = "O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;CG)", .trusted = false, .why = "lets S-1-3-1"},
            {.what = "users may change the rights", .sddl = "O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may take it", .sddl = "O:BAD:(A;;FA;;;BA)(A;;WO;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may delete it", .sddl = "O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "another user may delete children", .sddl = "O:BAD:(A;;FA;;;BA)(A;;DC;;;" + other + ")",
             .trusted = false, .why = "lets S-1-5-21-1-2-3-1002"},
            {.what = "another user may delete children (FILE_DELETE_CHILD)",
             .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x40;;;" + other + ")", .trusted = false,
             .why = "lets S-1-5-21-1-2-3-1002"},
            {.what = "world-writable on Wine (mode 0777)",
             .sddl = "O:" + me + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + me + ")(A;OICI;0x1301ff;;;WD)",
             .trusted = false, .why = "lets S-1-1-0", .account = Account::OwnsSystem},
            {.what = "no owner", .sddl = "D:(A;;FA;;;BA)", .trusted = false, .why = "no owner"},
        },
        false);
}

// An elevated administrator's folders are owned by Administrators; one its
// own account owns, or lets change, was made or opened up outside the
// elevation.
TEST(FolderTrust, TheInstallingAccountsOwnFolderTable) {
    // The account decides as much as the text does: the same wine descriptor passes for OwnsSystem
    // and is refused for PlainUser. The reason changes as well. An owner equal to a plain
    // installing account is called the installing account, but when SYSTEM installs, the same SID
    // is just another owner.
    ExpectJudged(
        {
            {.what = "owned by the plain account", .sddl = "O:" + me + "D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
             .trusted = false, .why = "installing account S-1-5-21-1-2-3-1001"},
            {.what = "the plain account may change it", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICI;FA;;;" + me + ")",
             .trusted = false, .why = "lets S-1-5-21-1-2-3-1001"},
            {.what = "owned by Administrators, as elevated folders are",
             .sddl = "O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", .trusted = true},
            {.what = "SYSTEM installs into SYSTEM's folder", .sddl = "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
             .trusted = true, .account = Account::System},
            {.what = "SYSTEM installs; owned by an administrator's plain account",
             .sddl = "O:" + me + "D:(A;OICI;FA;;;SY)", .trusted = false, .why = "owned by S-1-5-21-1-2-3-1001",
             .account = Account::System},
            {.what = "an account that owns the system already", .sddl = wine, .trusted = true,
             .account = Account::OwnsSystem},
            {.what = "Wine's made-up rights, for a plain account", .sddl = wine, .trusted = false,
             .why = "installing account"},
        },
        false);
}

// A root's own entries: adding folders is fine, deleting or renaming what is
// in it, or taking the root, is not.
TEST(FolderTrust, DriveRootTable) {
    // Has no owner part, so each row puts its own "O:" in front. The access list comes last, so a
    // row can also add entries by appending them. Authenticated users may add folders to the root
    // itself (0x4), and their wider rights carry IO and act below it only.
    const std::string normal = "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                               "(A;OICIIO;SDGRGWGX;;;AU)(A;;0x4;;;AU)";
    // The closing true picks JudgeRootDescriptor, which is milder in two places. The entry
    // (A;;0x4;;;AU), refused for a folder in OwnersAndRightsTable, is part of a normal root here,
    // and full control for users passes as long as it is marked IO. Everyone's (A;OICI;GA;;;WD)
    // has no IO, so it acts on the root as well and is refused.
    ExpectJudged(
        {
            {.what = "a normal C:\\ (Windows 10)", .sddl = "O:" + ti + normal, .trusted = true},
            {.what = "a normal C:\\ with a creator's full control (Windows 7)",
             .sddl = "O:SY" + normal + "(A;OICIIO;GA;;;CO)", .trusted = true},
            {.what = "users may do anything below, not on the root", .sddl = "O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)",
             .trusted = true},
            {.what = "Wine's made-up root, for an account that owns the system", .sddl = wine, .trusted = true,
             .account = Account::OwnsSystem},
            // SDDL's DC is a directory service's right (0x2): FILE_DELETE_CHILD is 0x40.
            {.what = "users may delete children", .sddl = "O:BAD:(A;;FA;;;BA)(A;;0x40;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may modify the root", .sddl = "O:SY" + normal + "(A;;0x1301ff;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may change its rights", .sddl = "O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "users may take it", .sddl = "O:BAD:(A;;FA;;;BA)(A;;WO;;;AU)", .trusted = false,
             .why = "lets S-1-5-11"},
            {.what = "everyone all", .sddl = "O:BAD:(A;OICI;GA;;;WD)", .trusted = false, .why = "lets S-1-1-0"},
            {.what = "users write, in generic words", .sddl = "O:BAD:(A;;FA;;;BA)(A;;GW;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545"},
            {.what = "world-writable on Wine (mode 0777)",
             .sddl = "O:" + me + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + me + ")(A;OICI;0x1301ff;;;WD)",
             .trusted = false, .why = "lets S-1-1-0", .account = Account::OwnsSystem},
            {.what = "owned by another user", .sddl = "O:" + other + "D:(A;;FA;;;BA)", .trusted = false,
             .why = "owned by S-1-5-21-1-2-3-1002"},
            {.what = "owned by the plain installing account", .sddl = "O:" + me + normal, .trusted = false,
             .why = "installing account"},
        },
        true);
}

// The account is trusted as owner and grantee only where no process of it
// runs below the elevation boundary.
TEST(FolderTrust, InstallingAccountTable) {
    // SYSTEM passes whatever the system folder says, even unread. Another account passes only when
    // its SID is the folder's owner. S-1-5-32-544 is the Administrators group, and the row with it
    // shows that a group the account may belong to does not count as the account itself.
    const struct {
        const char* what;
        const char* user;
        const char* systemFolderOwner;  // nullptr: the system folder cannot be read
        bool trusted;
    } cases[] = {
        {"SYSTEM", "S-1-5-18", kTrustedInstaller, true},
        {"SYSTEM, system folder unread", "S-1-5-18", nullptr, true},
        {"an administrator's account", kInstaller, kTrustedInstaller, false},
        {"an administrator's account, system folder Administrators'", kInstaller, "S-1-5-32-544", false},
        {"an administrator's account, system folder unread", kInstaller, nullptr, false},
        {"the account that owns the system folder", kInstaller, kInstaller, true},
    };
    for (const auto& c : cases) {
        // Lives for the whole pass, because judged.sid is compared with it after the judge has
        // returned.
        const Sid user(c.user);
        framework::Installer judged;
        if (c.systemFolderOwner) {
            // The access list is the same in each row, so the owner alone makes the difference.
            // This object ends with the block, so the SID in judged, which is read further down,
            // must not point into its descriptor.
            const framework::SecurityAttributes system(("O:" + std::string(c.systemFolderOwner) + "D:(A;;FA;;;SY)").c_str());
            ASSERT_TRUE(system.Valid()) << c.what;
            judged = framework::JudgeInstaller(user.sid, system.Descriptor());
        } else {
            // A null descriptor stands for a system folder that could not be read.
            judged = framework::JudgeInstaller(user.sid, nullptr);
        }
        EXPECT_EQ(judged.trusted, c.trusted) << c.what;
        // The SID has to be handed back for a refused account too: the folder judges need it to
        // name the installing account in their reason.
        EXPECT_TRUE(judged.sid && EqualSid(judged.sid, user.sid)) << c.what;
    }
    // No account at all must come out as not trusted, without the null SID being followed.
    EXPECT_FALSE(framework::JudgeInstaller(nullptr, nullptr).trusted);
}

// The temporary folder the uninstaller hands over in: its own account may
// change it, nobody else.
TEST(FolderTrust, AnAccountsOwnFolderTable) {
    // OwnsSystem stands here for an account that counts as a rightful owner and may hold full
    // control of its own folder. An owner and grants of this kind are refused for PlainUser in
    // TheInstallingAccountsOwnFolderTable. Being such an account does not widen the rest: other
    // users who may write, or another owner, are still refused.
    ExpectJudged(
        {
            {.what = "the user's profile temp",
             .sddl = "O:" + me + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + me + ")", .trusted = true,
             .account = Account::OwnsSystem},
            {.what = "a shared temp users may add to",
             .sddl = "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100026;;;BU)", .trusted = false,
             .why = "lets S-1-5-32-545", .account = Account::OwnsSystem},
            {.what = "another user's temp", .sddl = "O:" + other + "D:(A;OICI;FA;;;" + other + ")",
             .trusted = false, .why = "owned by S-1-5-21-1-2-3-1002", .account = Account::OwnsSystem},
        },
        false);
}

// A null access list lets everyone do everything. Built by hand: SDDL
// parsers differ on how they read NO_ACCESS_CONTROL.
TEST(FolderTrust, NoAccessListIsEveryonesFolder) {
    // A descriptor filled in by hand keeps pointers to its parts, not copies, so administrators
    // below must live as long as it is judged.
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    const Sid administrators("BA");
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators.sid, FALSE));
    // TRUE says that an access list is present and nullptr that it is null, which grants
    // everything to everyone. A list that is present but empty would do the opposite and grant
    // nothing.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    // The owner is Administrators, which passes elsewhere, so the missing list is what has to be
    // refused, under the folder rules and the root rules alike.
    for (const bool root : {false, true}) {
        const framework::TrustFinding finding = root ? framework::JudgeRootDescriptor(&descriptor, {})
                                                     : framework::JudgeDescriptor(&descriptor, {});
        EXPECT_FALSE(finding.trusted) << root;
        EXPECT_NE(finding.why.find("no access list"), std::string::npos) << finding.why;
    }
}

// The rights we give our folders are rights we would accept.
TEST(FolderTrust, FoldersMadeWithOurRightsAreTrusted) {
    // The constants must hold the access list part alone, since the owner is put in front here:
    // "O:BA" followed by "D:...". PlainUser is the strictest account, so rights that pass for it
    // do not lean on who installs.
    for (const char* rights : {install::kProductFolderSecurity, install::kBackupFolderSecurity}) {
        const framework::TrustFinding finding = Judge(std::string("O:BA") + rights, Account::PlainUser, false);
        EXPECT_TRUE(finding.trusted) << rights << ": " << finding.why;
    }
}

TEST(FolderTrust, AFolderOnDiskIsReadAndJudged) {
    // Wine gives every file one descriptor: the running account owns it and
    // only it and SYSTEM may change it; the account owns the system folder.
    const framework::TrustFinding system = framework::JudgeFolder("C:\\windows");
    EXPECT_TRUE(system.trusted) << system.why;
    const framework::TrustFinding root = framework::JudgeDriveRoot("C:\\");
    EXPECT_TRUE(root.trusted) << root.why;
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // A UTF-16 unit takes at most three bytes in UTF-8, so the 261 units temp can hold need 783
    // bytes at most, and 4 * 260 = 1040 are there.
    char narrow[4 * MAX_PATH] = {};
    // The length -1 converts up to and including the closing zero, so narrow ends as a C string.
    WideCharToMultiByte(CP_UTF8, 0, temp, -1, narrow, sizeof narrow, nullptr, nullptr);
    // GetTempPathW returns the path with a backslash at its end, so JudgeOwnFolder has to take a
    // folder written that way.
    const framework::TrustFinding own = framework::JudgeOwnFolder(narrow);
    EXPECT_TRUE(own.trusted) << own.why;
    // What cannot be read must count as not trusted, and the reason must say so, or a missing
    // folder would look like one with bad rights. Q: has to be unmapped for the second of the
    // three.
    for (const framework::TrustFinding& missing : {framework::JudgeFolder("C:\\no such folder here"),
                                                   framework::JudgeDriveRoot("Q:\\"),
                                                   framework::JudgeOwnFolder("C:\\no such folder here")}) {
        EXPECT_FALSE(missing.trusted);
        EXPECT_NE(missing.why.find("cannot be read"), std::string::npos) << missing.why;
    }
}

}  // namespace
