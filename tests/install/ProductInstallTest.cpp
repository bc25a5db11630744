// The sample product end to end: the install run from the real payloads
// (product/), its memory, and the real uninstaller. Its speed is measured by
// bench/install_bench.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <shlobj.h>

#include <cstring>
#include <algorithm>
#include <map>

#include "FinishInstall.h"
#include "payload/InstallList.h"
#include "paths/InstallPath.h"
#include "InstallRun.h"
#include "InstallTestSupport.h"
#include "journal/InstallJournal.h"
#include "journal/Recovery.h"
#include "payload/InstallFileList.h"
#include "journal/ProductUndoScope.h"
#include "guards/InstallerLock.h"
#include "guards/ProcessCheck.h"
#include "InstallTraces.h"
#include "LimitedToken.h"
#include "LinkedLogCases.h"
#include "PeakMemory.h"
#include "settings/ProductNames.h"
#include "TestFiles.h"
#include "registration/UninstallRegistration.h"
#include "shell/Shortcuts.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Text.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

// The worker's memory stays within 40 MB of where it started: payloads are
// read from the resource and written in blocks, never held whole.
constexpr double kMaxExtraMegabytes = 40;

std::string StagePath(const std::string& src) {
    std::string path = WinePath(KELVO_PRODUCT_STAGE) + src;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

double Megabytes(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

install::InstallResult Install(const std::string& dir, RecordingReporter& reporter) {
    char buffer[install::kMaxPathChars + 1] = {};
    std::strncpy(buffer, dir.c_str(), install::kMaxPathChars);
    return install::RunInstall(buffer, install::OwnInstallSource(), BuildSettings(), reporter);
}

// Each test finds the prefix without our traces and leaves it so.
class ProductInstall : public testing::Test {
    testing_support::PrefixLeftAsFound prefix_;
};

std::vector<install::InstallEntry> ProductEntries() {
    return install::ReadInstallEntries(install::InstallFileList());
}

TEST_F(ProductInstall, ListHasTheProductShape) {
    int folders = 0;
    std::map<std::string, int> types;
    for (const auto& e : ProductEntries()) {
        EXPECT_EQ(e.src.rfind("\\Obelin", 0), 0u) << e.src;
        if (e.kind == install::InstallEntry::Kind::Folder) ++folders;
        if (e.kind == install::InstallEntry::Kind::File) ++types[e.type];
    }
    EXPECT_EQ(folders, 4);
    const std::map<std::string, int> expected = {{"DLL", 11}, {"EXE", 12}, {"DAT", 13}, {"MANIFEST", 2},
                                                 {"SFX", 2},  {"SYS", 1},  {"XML", 1}};
    EXPECT_EQ(types, expected);
}

TEST_F(ProductInstall, EveryFileArrivesByteForByteInLittleMemory) {
    TempDir temp;
    RecordingReporter reporter;
    testing_support::PeakMemory memory;
    const install::InstallResult result = Install(temp.path(), reporter);
    memory.Stop();
    EXPECT_TRUE(reporter.shown.empty());
    EXPECT_TRUE(result.Succeeded());

    uint64_t bytes = 0;
    int files = 0;
    for (const auto& e : ProductEntries()) {
        if (e.kind != install::InstallEntry::Kind::File) continue;
        const auto installed = ReadBytes(temp.path() + e.src);
        EXPECT_EQ(installed, ReadBytes(StagePath(e.src))) << e.src;
        bytes += installed.size();
        ++files;
    }
    EXPECT_EQ(files, 42);
    EXPECT_GT(bytes, 30u * 1000 * 1000);
    EXPECT_EQ(result.filesWritten, 42u);
    EXPECT_EQ(result.bytesWritten, bytes);
    // The uninstall entry's estimate: the installed files in KB, rounded up.
    framework::UniqueRegKey entry;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, entry.Receive()),
              ERROR_SUCCESS);
    DWORD kilobytes = 0, type = 0, size = sizeof kilobytes;
    ASSERT_EQ(RegQueryValueExA(entry.Get(), "EstimatedSize", nullptr, &type,
                               reinterpret_cast<BYTE*>(&kilobytes), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(kilobytes, (bytes + 1023) / 1024);

    const double extraCommit = memory.CommitMb();
    const double extraWorkingSet = memory.WorkingSetMb();
    std::printf("install run: %.1f MB; above the baseline at the peak: "
                "commit +%.1f MB, working set +%.1f MB (of %.1f MB)\n",
                Megabytes(bytes), extraCommit, extraWorkingSet, memory.BaselineWorkingSetMb());
    EXPECT_LT(extraCommit, kMaxExtraMegabytes);
    EXPECT_LT(extraWorkingSet, kMaxExtraMegabytes);
}

bool UninstallKeyExists();

// A run as the local system account killed after its last step: the next
// start, whoever runs it, finds every step of it (the all-users desktop
// shortcut, the entry's new values) within what an install may have done,
// and undoes them all.
TEST_F(ProductInstall, AKilledInstallAsTheLocalSystemAccountIsUndoneWhole) {
    char folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, 0, folder), S_OK);
    const std::string allUsers = folder + std::string(install::kDesktopShortcut);
    TempDir temp;
    install::InstallSettings system = BuildSettings();
    system.places = install::PlacesForTokenUser(install::kLocalSystemSid);
    {
        install::InstallJob job;
        job.journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(job.journal);
        RecordingReporter reporter;
        job.result = install::RunInstall(temp.path(), install::OwnInstallSource(), system, reporter,
                                         {job.journal.get(), nullptr, {}});
        ASSERT_TRUE(job.result.Succeeded());
        install::installDone.store(true);
        FakeHost host(temp.path(), true);
        ASSERT_TRUE(install::FinishInstall(host, system, &job));
        ASSERT_TRUE(Exists(allUsers));
        ASSERT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, install::kShortcutPlacesValue)
                      .value_or(RegString{})
                      .text,
                  "AllUsers");
        // Killed now: no commit, no undo.
    }
    const install::Recovery recovery = install::RecoverInterruptedInstall(
        [](const std::string& dir) { return install::ProductUndoScope(dir, install::InstallFileList()); });
    EXPECT_EQ(recovery.outcome, install::Recovery::Outcome::Undone);
    EXPECT_FALSE(Exists(allUsers));
    EXPECT_TRUE(ListTree(temp.path()).empty());
    EXPECT_FALSE(UninstallKeyExists());
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    EXPECT_EQ(testing_support::InstallTraces(), std::vector<std::string>{}) << "the prefix is as it was";
}

// Starts a program and waits for it; its exit code. One still running after
// a minute (a message box waiting for an answer) is ended and fails the test.
DWORD RunAndWait(const std::string& commandLine) {
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 0xFFFFFFFF;
    framework::UniqueHandle p(process.hProcess), t(process.hThread);
    if (WaitForSingleObject(p.Get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(p.Get(), 0xFFFFFFFF);
        WaitForSingleObject(p.Get(), 10000);
        ADD_FAILURE() << commandLine << ": still running after a minute";
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(p.Get(), &code);
    return code;
}

bool WaitUntilGone(const std::string& path) {
    return testing_support::WaitUntil([&] { return !Exists(path); });
}

// The entry goes once the starter has ended, and the next run would find
// the lock still held: tests wait until no uninstaller runs.
using testing_support::WaitUntilNoUninstaller;

class Uninstaller : public testing::Test {
protected:
    void SetUp() override {
        RecordingReporter reporter;
        Install(temp.path(), reporter);
        ASSERT_TRUE(reporter.shown.empty());
        install::installDone.store(true);
        FakeHost host(temp.path(), true);
        install::FinishInstall(host, BuildSettings());
        ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    }
    // The hand-over copy may still finish an uninstall: the next test's
    // would find the lock held.
    void TearDown() override { EXPECT_TRUE(WaitUntilNoUninstaller()); }
    std::string Program(const char* src) const { return temp.path() + src; }
    testing_support::PrefixLeftAsFound prefix_;
    TempDir temp;
};

bool UninstallKeyExists() {
    framework::UniqueRegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Receive()) !=
           ERROR_FILE_NOT_FOUND;
}

// The quiet switch in each spelling the uninstaller takes: the uninstall
// entry's "/S" and the older "/quiet", in any case.
class QuietUninstall : public Uninstaller, public testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Switches, QuietUninstall, testing::Values("/quiet", "/S", "/s", "/QUIET"));

TEST_P(QuietUninstall, RemovesEverythingTheInstallMadeAndItself) {
    const std::string startMenu = install::CommonProgramsFolder() + "\\Kelvo";
    ASSERT_TRUE(Exists(startMenu));
    ASSERT_TRUE(UninstallKeyExists());
    // Quiet or not at all: a question would wait for an answer until the timeout.
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" " + GetParam()), 0u);
    // The hand-over copy finishes the job after we return.
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(ListTree(temp.path()).empty());
    EXPECT_TRUE(Exists(temp.path())) << "the install directory was there before: it stays";
    EXPECT_FALSE(Exists(startMenu));
    char desktop[MAX_PATH] = {}, appData[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
    EXPECT_FALSE(Exists(std::string(desktop) + install::kDesktopShortcut));
    EXPECT_FALSE(Exists(std::string(appData) + install::kQuickLaunchShortcut));
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
    EXPECT_FALSE(UninstallKeyExists()) << "the whole entry goes, every value with it";
    EXPECT_EQ(testing_support::InstallTraces(), std::vector<std::string>{}) << "the prefix is as it was";
}

std::string ShellFile(int csidl, const char* tail) {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, 0, folder);
    return folder + std::string(tail);
}

// Made as the local system account, the desktop shortcut is everyone's: the
// uninstaller, whoever runs it, removes that one, and leaves the shortcuts
// in its own profile, which that install never made.
TEST_F(Uninstaller, RemovesTheShortcutsFromThePlacesTheEntryRecords) {
    const std::string allUsers = ShellFile(CSIDL_COMMON_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string own = ShellFile(CSIDL_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string quickLaunch = ShellFile(CSIDL_APPDATA, install::kQuickLaunchShortcut);
    install::InstallSettings system = BuildSettings();
    system.places = install::PlacesForTokenUser(install::kLocalSystemSid);
    FakeHost host(temp.path(), true);
    install::FinishInstall(host, system);
    RecordingReporter reporter;
    ASSERT_TRUE(install::RegisterUninstall(temp.path(), 0, system, reporter));
    ASSERT_TRUE(Exists(allUsers));
    ASSERT_TRUE(Exists(own) && Exists(quickLaunch)) << "the fixture's install as a user made them";

    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(Exists(allUsers));
    EXPECT_TRUE(Exists(own)) << "not of the places the entry records";
    EXPECT_TRUE(Exists(quickLaunch)) << "not of the places the entry records";
    EXPECT_FALSE(UninstallKeyExists());
    DeleteFileA(own.c_str());
    DeleteFileA(quickLaunch.c_str());
}

// An entry an earlier version wrote records no places: the user's own, as
// that version made them.
TEST_F(Uninstaller, AnEntryWithoutPlacesRemovesTheUsersShortcuts) {
    const std::string allUsers = ShellFile(CSIDL_COMMON_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string own = ShellFile(CSIDL_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string quickLaunch = ShellFile(CSIDL_APPDATA, install::kQuickLaunchShortcut);
    DeleteRegValue(HKEY_LOCAL_MACHINE, install::kUninstallKey, install::kShortcutPlacesValue);
    DeleteRegValue(HKEY_LOCAL_MACHINE, install::kUninstallKey, install::kUserShortcutsValue);
    ASSERT_TRUE(CopyFileA(own.c_str(), allUsers.c_str(), FALSE)) << "someone else's shortcut there";

    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(Exists(own));
    EXPECT_FALSE(Exists(quickLaunch));
    EXPECT_TRUE(Exists(allUsers)) << "not of the places an earlier version used";
    EXPECT_FALSE(UninstallKeyExists());
    DeleteFileA(allUsers.c_str());
}

// The account's shell folders pointed into another profile for a test's
// length, as the registry holds them for another account: the programs
// started meanwhile find their desktop and Quick Launch there.
class OtherProfile {
public:
    explicit OtherProfile(const std::string& root) {
        const std::pair<const wchar_t*, std::string> folders[] = {
            {L"Desktop", root + "\\Desktop"},
            {L"AppData", root + "\\AppData\\Roaming"},
        };
        for (const std::string& folder :
             {root + "\\Desktop", root + "\\AppData", root + "\\AppData\\Roaming", root + "\\AppData\\Roaming\\Microsoft",
              root + "\\AppData\\Roaming\\Microsoft\\Internet Explorer",
              root + "\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch"})
            CreateDirectoryW(framework::Wide(folder).c_str(), nullptr);
        for (const wchar_t* key : {kUserShellFolders, kShellFolders})
            for (const auto& [name, folder] : folders) {
                Saved saved{key, name, REG_NONE, {}, false};
                framework::UniqueRegKey k;
                if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ | KEY_SET_VALUE, k.Receive()) != ERROR_SUCCESS) {
                    ADD_FAILURE() << "no shell folders key";
                    continue;
                }
                DWORD size = 0;
                if (RegQueryValueExW(k.Get(), name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
                    saved.bytes.resize(size);
                    saved.had = RegQueryValueExW(k.Get(), name, nullptr, &saved.type, saved.bytes.data(), &size) ==
                                ERROR_SUCCESS;
                }
                saved_.push_back(saved);
                const std::wstring text = framework::Wide(folder);
                EXPECT_EQ(RegSetValueExW(k.Get(), name, 0, key == kUserShellFolders ? REG_EXPAND_SZ : REG_SZ,
                                         reinterpret_cast<const BYTE*>(text.c_str()),
                                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                          ERROR_SUCCESS);
            }
    }
    ~OtherProfile() {
        for (const Saved& saved : saved_) {
            framework::UniqueRegKey k;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, saved.key, 0, KEY_SET_VALUE, k.Receive()) != ERROR_SUCCESS) continue;
            if (saved.had)
                RegSetValueExW(k.Get(), saved.name, 0, saved.type, saved.bytes.data(),
                               static_cast<DWORD>(saved.bytes.size()));
            else
                RegDeleteValueW(k.Get(), saved.name);
        }
    }
    OtherProfile(const OtherProfile&) = delete;
    OtherProfile& operator=(const OtherProfile&) = delete;

private:
    static constexpr const wchar_t* kUserShellFolders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr const wchar_t* kShellFolders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    struct Saved {
        const wchar_t* key;
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
        bool had;
    };
    std::vector<Saved> saved_;
};

// Another administrator, or the local system account through the quiet
// command, uninstalls: the shortcuts the install made in the installing
// account's profile go, by the paths the entry records; the ones in the
// uninstalling account's own profile were never this install's and stay.
TEST_F(Uninstaller, RemovesTheRecordedShortcutsWhicheverAccountRunsIt) {
    const std::string desktop = ShellFile(CSIDL_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string quickLaunch = ShellFile(CSIDL_APPDATA, install::kQuickLaunchShortcut);
    ASSERT_TRUE(Exists(desktop) && Exists(quickLaunch)) << "the fixture's install made them";
    TempDir other;
    const std::string otherDesktop = other.path() + "\\Desktop" + install::kDesktopShortcut;
    const std::string otherQuickLaunch = other.path() + "\\AppData\\Roaming" + install::kQuickLaunchShortcut;
    {
        const OtherProfile profile(other.path());
        ASSERT_EQ(ShellFile(CSIDL_DESKTOPDIRECTORY, install::kDesktopShortcut), otherDesktop);
        ASSERT_EQ(ShellFile(CSIDL_APPDATA, install::kQuickLaunchShortcut), otherQuickLaunch);
        // That account's own shortcuts to the program.
        ASSERT_TRUE(CopyFileA(desktop.c_str(), otherDesktop.c_str(), TRUE));
        ASSERT_TRUE(CopyFileA(quickLaunch.c_str(), otherQuickLaunch.c_str(), TRUE));
        EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
        EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
        EXPECT_TRUE(WaitUntilNoUninstaller());
    }
    EXPECT_FALSE(Exists(desktop)) << "the installing account's desktop shortcut stayed";
    EXPECT_FALSE(Exists(quickLaunch)) << "the installing account's Quick Launch shortcut stayed";
    EXPECT_TRUE(Exists(otherDesktop)) << "not recorded: not this install's";
    EXPECT_TRUE(Exists(otherQuickLaunch)) << "not recorded: not this install's";
    EXPECT_FALSE(UninstallKeyExists());
}

// The record is read by an elevated program from a value others may have
// changed: a path goes only when it is a shortcut of our name, spelt as the
// installer spells it, that starts this installation's program. The rest
// stays, and the uninstall ends well.
TEST_F(Uninstaller, LeavesWhatTheRecordNamesThatIsNotItsShortcut) {
    framework::ComApartment com;
    const std::string own = ShellFile(CSIDL_DESKTOPDIRECTORY, install::kDesktopShortcut);
    const std::string quickLaunch = ShellFile(CSIDL_APPDATA, install::kQuickLaunchShortcut);
    TempDir other;
    for (const char* folder : {"\\ours", "\\program", "\\text", "\\walked", "\\walked\\x"})
        ASSERT_TRUE(CreateDirectoryA((other.path() + folder).c_str(), nullptr));
    const std::string ours = other.path() + "\\ours\\Kelvo.lnk";
    ASSERT_TRUE(CopyFileA(own.c_str(), ours.c_str(), TRUE));
    const std::string anotherProgram = other.path() + "\\program\\Kelvo.lnk";
    ASSERT_EQ(install::CreateShellShortcut(temp.path() + "\\Other\\Tarnix.exe", anotherProgram), 1);
    const std::string text = other.path() + "\\text\\Kelvo.lnk";
    WriteText(text, "not a shortcut");
    const std::string precious = other.path() + "\\precious.ini";
    WriteText(precious, "[fonts]\r\n");
    const std::string walked = other.path() + "\\walked\\Kelvo.lnk";
    ASSERT_TRUE(CopyFileA(own.c_str(), walked.c_str(), TRUE));
    const std::string record = ours + "|" + anotherProgram + "|" + text + "|" + precious + "|" + other.path() +
                               "\\walked\\x\\..\\Kelvo.lnk|Kelvo.lnk";
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, install::kUserShortcutsValue, record));

    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(Exists(ours)) << "recorded, and a shortcut to the program";
    for (const std::string& kept : {anotherProgram, text, precious, walked})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_TRUE(Exists(own)) << "not recorded";
    EXPECT_TRUE(Exists(quickLaunch)) << "not recorded";
    EXPECT_FALSE(UninstallKeyExists());
    DeleteFileA(own.c_str());
    DeleteFileA(quickLaunch.c_str());
}

// A scanner holds the uninstaller's own file open without sharing its
// deletion: it cannot go, so the uninstall has not ended well (3), and the
// entry stays with the uninstaller it names. Once the file is free the
// uninstaller run again takes it all.
TEST_F(Uninstaller, ItsOwnFileHeldByAnotherKeepsTheEntryAndEndsWith3) {
    const std::string uninstaller = Program(install::kUninstaller);
    framework::UniqueFile scanner(
        CreateFileA(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(scanner);
    TempDir logs;
    const std::string log = logs.path() + "\\uninstall.log";
    EXPECT_EQ(RunAndWait("\"" + uninstaller + "\" /S \"/LOG=" + log + "\""), 3u);
    ASSERT_TRUE(WaitUntilNoUninstaller());
    const std::vector<unsigned char> bytes = ReadBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(" failure: file not deleted, another program holds it open " + uninstaller), std::string::npos)
        << text;
    EXPECT_NE(text.find(" exit code 3\r\n"), std::string::npos) << text;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
    EXPECT_TRUE(Exists(uninstaller));
    EXPECT_FALSE(Exists(Program(install::kMainExecutable))) << "the rest went";

    scanner.Reset();
    EXPECT_EQ(RunAndWait("\"" + uninstaller + "\" /S"), 0u);
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(ListTree(temp.path()).empty());
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(UninstallKeyExists());
}

// The entry and the Run value an earlier version wrote name their programs
// bare: they are this installation's all the same, and go.
TEST_F(Uninstaller, RemovesTheBareCommandsAnEarlierVersionWrote) {
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString",
                               temp.path() + install::kUninstallString));
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue,
                               Program(install::kMainExecutable)));
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(UninstallKeyExists());
}

// A Run value that starts our program with arguments is not one we wrote.
TEST_F(Uninstaller, LeavesARunValueItDidNotWrite) {
    const std::string other = "\"" + Program(install::kMainExecutable) + "\" /other";
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue, other));
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
    const auto run = ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->text, other);
    DeleteRegValue(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
}

// Started by a standard user (Wine runs everything elevated: a filtered
// token here), the uninstaller touches nothing and ends with 740.
TEST_F(Uninstaller, WithoutAdministratorRightsTouchesNothing) {
    const std::vector<std::string> before = ListTree(temp.path());
    const framework::UniqueHandle process =
        testing_support::StartLimited("\"" + Program(install::kUninstaller) + "\" /S");
    ASSERT_TRUE(process);
    EXPECT_EQ(testing_support::WaitForExit(process.Get(), 60000), 740);
    EXPECT_EQ(ListTree(temp.path()), before);
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u) << "as an administrator it goes";
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
}

TEST_F(Uninstaller, KeepsWhatTheListDoesNotName) {
    WriteText(temp.path() + "\\Obelin\\Data\\user-notes.txt", "mine");
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /quiet"), 0u);
    // The starter's own file goes last, once it has ended; Bin goes after it.
    EXPECT_TRUE(WaitUntilGone(Program(install::kUninstaller)));
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin\\Bin"));
    EXPECT_EQ(ListTree(temp.path()),
              (std::vector<std::string>{"Obelin", "Obelin\\Data", "Obelin\\Data\\user-notes.txt"}));
}

// A killed install's journal would put back what an uninstall removes: the
// uninstaller leaves such a machine to the installer (4, nothing touched).
TEST_F(Uninstaller, LeavesAnUnfinishedInstallToTheInstaller) {
    TempDir other;
    auto journal = install::InstallJournal::Begin(other.path());
    ASSERT_TRUE(journal);
    const std::vector<std::string> before = ListTree(temp.path());
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 4u);
    EXPECT_EQ(ListTree(temp.path()), before);
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    EXPECT_TRUE(journal->RollBack());
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u) << "once it is undone";
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
}

// The starter ends with its copy's result, and both halves write one log.
TEST_F(Uninstaller, EndsWithTheCopysResultAndLogsBothHalves) {
    const std::string held = Program("\\Obelin\\Data\\res01.dat");
    // Open without delete sharing: the copy cannot remove it.
    framework::UniqueFile busy(
        CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
    TempDir logs;
    const std::string log = logs.path() + "\\uninstall.log";
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S \"/LOG=" + log + "\""), 3u)
        << "a file left behind is no success";
    busy.Reset();
    const std::vector<unsigned char> bytes = ReadBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(" handed over to "), std::string::npos) << text;
    EXPECT_NE(text.find(" file deleted " + Program("\\Obelin\\Tarnix.exe")), std::string::npos) << text;
    EXPECT_NE(text.find(" failure: file not deleted " + held), std::string::npos) << text;
    EXPECT_NE(text.find(" exit code 3\r\n"), std::string::npos) << text;
    // Files first, the entry last: what is left keeps the entry and the
    // uninstaller it names, to be run again.
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
    EXPECT_TRUE(Exists(Program(install::kUninstaller)));
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
    // Once the file is free, the uninstaller run again takes the rest.
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S"), 0u);
    EXPECT_TRUE(WaitUntilGone(temp.path() + "\\Obelin"));
    EXPECT_TRUE(WaitUntilNoUninstaller());
    EXPECT_FALSE(UninstallKeyExists());
}

// The log is opened only by an uninstaller that will run, and never through
// a name that leads to another file: a held lock ends with 4, a log that
// leads to another file with 3; nothing removed, no file changed. The
// uninstaller takes any switch: it refuses no line.
TEST_F(Uninstaller, ALinkedLogOrAHeldLockRemovesNothingAndWritesNoLog) {
    TempDir logs;
    const std::string log = logs.path() + "\\uninstall.log", precious = logs.path() + "\\precious.ini";
    const std::string fonts = "[fonts]\r\n";
    for (const testing_support::LinkedLogCase& c : testing_support::kLinkedLogCases) {
        if (c.badLine) continue;
        SCOPED_TRACE(c.what);
        const DWORD code = c.lockHeld ? 4 : 3;
        ASSERT_TRUE(testing_support::MakeLogName(c, log, precious, fonts)) << GetLastError();
        const std::vector<unsigned char> before = ReadBytes(log);
        framework::UniqueHandle other;
        if (c.lockHeld) other.Reset(CreateMutexW(nullptr, FALSE, install::kInstallerLockName));
        EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /S \"/LOG=" + log + "\""), code);
        other.Reset();
        EXPECT_EQ(ReadBytes(log), before);
        EXPECT_EQ(ReadBytes(precious), std::vector<unsigned char>(fonts.begin(), fonts.end()));
        for (const auto& e : ProductEntries()) EXPECT_TRUE(Exists(temp.path() + e.src)) << e.src;
        EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
        testing_support::RemoveLogName(log);
    }
}

TEST_F(Uninstaller, RefusesWhileKelvoRuns) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + Program(install::kMainExecutable) + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    framework::UniqueHandle p(process.hProcess), t(process.hThread);
    WaitForInputIdle(p.Get(), 10000);
    EXPECT_EQ(RunAndWait("\"" + Program(install::kUninstaller) + "\" /quiet"), 2u);
    TerminateProcess(p.Get(), 0);
    WaitForSingleObject(p.Get(), 10000);
    for (const auto& e : ProductEntries())
        EXPECT_TRUE(Exists(temp.path() + e.src)) << e.src;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName"));
}

}  // namespace
