// The unattended install as an administrator's script runs it: the real
// kelvo_setup.exe with /S, its exit code, what it left, and its log.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ExitCodes.h"
#include "FinishInstall.h"
#include "Handles.h"
#include "journal/InstallJournal.h"
#include "journal/Recovery.h"
#include "guards/InstallerLock.h"
#include "InstallTestSupport.h"
#include "InstallTraces.h"
#include "LinkedLogCases.h"
#include "LimitedToken.h"
#include "settings/ProductNames.h"
#include "ResourceIds.h"
#include "SetupTexts.h"
#include "SymbolicLinks.h"
#include "TestFiles.h"
#include "Text.h"
#include "Utf8Api.h"
#include "registration/UninstallRegistration.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

// Runs the setup with the arguments; the exit code, or -1 when it did not
// end within two minutes (a box waiting for a click would do that).
int RunSetup(const std::string& args, const std::string& exe = WinePath(KELVO_SETUP_EXE)) {
    std::string command = "\"" + exe + "\" " + args;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -2;
    framework::UniqueHandle process(info.hProcess), thread(info.hThread);
    if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 99);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}

// Between the cases of one test: no entry, no shortcuts, no Run value.
void Forget() { testing_support::RemoveInstallTraces(); }

// Each test finds the prefix without our traces and leaves it so.
class SilentInstall : public testing::Test {
    testing_support::PrefixLeftAsFound prefix_;
};

// Every product file below dir\Obelin, byte for byte.
void ExpectProductIn(const std::string& dir) {
    const std::string stage = WinePath(std::string(KELVO_PRODUCT_STAGE) + "/Obelin");
    const std::vector<std::string> files = ListTree(stage);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(ListTree(dir + "\\Obelin"), files);
    for (const std::string& f : files) {
        if (GetFileAttributesA((stage + "\\" + f).c_str()) & FILE_ATTRIBUTE_DIRECTORY) continue;
        EXPECT_EQ(ReadBytes(dir + "\\Obelin\\" + f), ReadBytes(stage + "\\" + f)) << f;
    }
}

std::string ReadText(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(SilentInstall, InstallsEverythingAndLogsEachStep) {
    TempDir temp;
    const std::string dir = temp.path() + "\\Kelvo Apps";  // a space: the rest of the line is the path
    const std::string log = temp.path() + "\\setup.log";
    EXPECT_EQ(RunSetup("/S /LOG=\"" + log + "\" /D=" + dir), app::kExitInstalled);
    ExpectProductIn(dir);
    // Outside its directory: the entry, the Run value, the Start-menu folder
    // and the user's two shortcuts, and nothing else (no journal, no backups).
    const std::vector<std::string> traces = {
        std::string("HKLM\\") + install::kUninstallKey,
        std::string("HKLM\\") + install::kRunKey + " " + install::kAutoStartValue,
        install::CommonProgramsFolder() + install::kStartMenuFolder,
        framework::u8::ShellFolder(CSIDL_DESKTOPDIRECTORY) + install::kDesktopShortcut,
        framework::u8::ShellFolder(CSIDL_APPDATA) + install::kQuickLaunchShortcut,
    };
    EXPECT_EQ(testing_support::InstallTraces(), traces);
    const auto command = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString");
    ASSERT_TRUE(command);
    // Commands Windows runs: an unquoted "...\\Kelvo Apps\\..." would start "...\\Kelvo.exe".
    EXPECT_EQ(command->text, "\"" + dir + "\\Obelin\\uninstall.exe\"");
    const auto run = ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
    ASSERT_TRUE(run) << "the auto-start value is written by default";
    EXPECT_EQ(run->text, "\"" + dir + "\\Obelin\\Tarnix.exe\"");
    // Both builds keep one entry and one Run value, in the 32-bit view that
    // earlier 32-bit versions used: none in the 64-bit one.
    HKEY native = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &native),
              ERROR_FILE_NOT_FOUND);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kRunKey, 0, KEY_READ | KEY_WOW64_64KEY, &native) == ERROR_SUCCESS) {
        EXPECT_EQ(RegQueryValueExA(native, install::kAutoStartValue, nullptr, nullptr, nullptr, nullptr),
                  ERROR_FILE_NOT_FOUND);
        RegCloseKey(native);
    }

    const std::string text = ReadText(log);
    const size_t files = ListTree(WinePath(std::string(KELVO_PRODUCT_STAGE) + "/Obelin")).size() - 3;  // 3 folders
    EXPECT_EQ(Count(text, " file written "), files) << text;
    EXPECT_EQ(Count(text, " folder created " + dir), 5u) << "the directory and the product's four: " << text;
    EXPECT_EQ(Count(text, " folder created " + install::CommonProgramsFolder() + install::kStartMenuFolder), 1u)
        << text;
    EXPECT_EQ(Count(text, " folder created "), 6u) << "those and no other: " << text;
    EXPECT_EQ(Count(text, " uninstall entry written "), 1u) << text;
    EXPECT_EQ(Count(text, " shortcut created "), 4u) << "two in the Start menu, the desktop's, Quick Launch's: " << text;
    EXPECT_EQ(Count(text, " web link created "), 4u) << text;
    EXPECT_NE(text.find("exit code 0\r\n"), std::string::npos) << text;
    // Lines begin with a time stamp: "2026-12-15 13:20:01.123 ".
    EXPECT_EQ(text.size() > 24 ? text[4] : 0, '-') << text.substr(0, 40);
    EXPECT_EQ(text.size() > 24 ? text[23] : 0, ' ');
    // The release settings the build embedded, read back from the resource.
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayVersion").value_or(RegString{}).text,
              KELVO_VERSION);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "URLInfoAbout").value_or(RegString{}).text,
              KELVO_PRODUCT_URL);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, install::kShortcutPlacesValue)
                  .value_or(RegString{})
                  .text,
              "User");
    // The product folder's name in the log is UTF-8 (the directory's space included).
    EXPECT_NE(text.find("Kelvo Apps\\Obelin\\Tarnix.exe"), std::string::npos);

    // Again over it: replaced in place, wherever /D= points now.
    const std::string elsewhere = temp.path() + "\\elsewhere";
    EXPECT_EQ(RunSetup("/S /NOAUTOSTART /D=" + elsewhere), app::kExitInstalled);
    ExpectProductIn(dir);
    EXPECT_EQ(GetFileAttributesA(elsewhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

// However /D= spells a folder, the product goes there and everything that
// stores the directory holds the one canonical spelling.
TEST_F(SilentInstall, EverySpellingOfAFolderInstallsThereUnderOneName) {
    TempDir temp;
    const std::string dir = temp.path() + "\\Kelvo Long Name";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    char shortName[MAX_PATH] = {};
    GetShortPathNameA(dir.c_str(), shortName, MAX_PATH);
    std::string slashed = dir;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    struct Case {
        const char* what;
        std::string asked;
    } const cases[] = {
        {"a walk up and down", temp.path() + "\\x\\..\\y\\..\\Kelvo Long Name"},
        {"forward slashes and a trailing one", slashed + "/"},
        {"trailing dots and spaces", dir + ". ."},
        {"a short name", shortName},
    };
    for (const Case& c : cases) {
        Forget();
        EXPECT_EQ(RunSetup("/S /NOAUTOSTART \"/D=" + c.asked + "\""), app::kExitInstalled) << c.what;
        ExpectProductIn(dir);
        const auto command = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString");
        ASSERT_TRUE(command) << c.what;
        EXPECT_EQ(command->text, "\"" + dir + "\\Obelin\\uninstall.exe\"") << c.what << ": " << c.asked;
        EXPECT_EQ(ListTree(temp.path()).front().rfind("Kelvo Long Name", 0), 0u) << c.what << ": no other folder";
        RemoveTree(dir + "\\Obelin");
    }
}

// Earlier versions wrote both commands bare: a reinstall still finds the
// installation by its entry, and leaves both quoted.
TEST_F(SilentInstall, AnEarlierVersionsBareCommandsAreFoundAndQuoted) {
    TempDir temp;
    const std::string dir = temp.path() + "\\Kelvo Apps";
    ASSERT_EQ(RunSetup("/S /D=" + dir), app::kExitInstalled);
    const std::string uninstaller = dir + "\\Obelin\\uninstall.exe", program = dir + "\\Obelin\\Tarnix.exe";
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString", uninstaller));
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue, program));

    const std::string elsewhere = temp.path() + "\\elsewhere";
    EXPECT_EQ(RunSetup("/S /D=" + elsewhere), app::kExitInstalled);
    ExpectProductIn(dir);
    EXPECT_FALSE(Exists(elsewhere)) << "the bare entry was not recognised";
    const auto command = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString");
    const auto run = ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
    ASSERT_TRUE(command && run);
    EXPECT_EQ(command->text, "\"" + uninstaller + "\"");
    EXPECT_EQ(run->text, "\"" + program + "\"");
}

TEST_F(SilentInstall, WithoutAutoStartWritesNoRunValue) {
    TempDir temp;
    EXPECT_EQ(RunSetup("/s /noautostart /d=\"" + temp.path() + "\""), app::kExitInstalled);
    EXPECT_TRUE(Exists(temp.path() + "\\Obelin\\Tarnix.exe"));
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
}

TEST_F(SilentInstall, RefusalsChangeNothingAndSayWhyInTheExitCode) {
    TempDir temp;
    struct Case {
        const char* name;
        std::string args;
        int code;
    } const cases[] = {
        {"missing drive", "/S /D=Q:\\Kelvo", app::kExitBadDirectory},
        {"unknown switch", "/S /X /D=" + temp.path() + "\\x", app::kExitBadCommandLine},
        {"relative directory", "/S /D=Kelvo", app::kExitBadCommandLine},
        {"a character no name may have", "/S /D=" + temp.path() + "\\a|b", app::kExitBadDirectory},
        {"a name of dots only", "/S /D=" + temp.path() + "\\a\\...\\b", app::kExitBadDirectory},
        {"a stream", "/S /D=" + temp.path() + "\\a:b", app::kExitBadDirectory},
        {"log that cannot be written", "/S /LOG=Q:\\no\\setup.log /D=" + temp.path() + "\\x",
         app::kExitWriteFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSetup(c.args), c.code) << c.name;
        EXPECT_TRUE(ListTree(temp.path()).empty()) << c.name;
        EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString")) << c.name;
    }
}

// The file /LOG= names is touched only by an install that runs: a refused
// line or a held lock leaves it as it was, and a name that leads to another
// file (a second name of it, a symbolic link) is itself a refused line.
TEST_F(SilentInstall, ARefusedRunOrALinkedLogLeavesEveryFileAsItWas) {
    TempDir temp;
    const std::string precious = temp.path() + "\\precious.ini", log = temp.path() + "\\setup.log";
    const std::string dir = temp.path() + "\\Apps";
    for (const testing_support::LinkedLogCase& c : testing_support::kLinkedLogCases) {
        SCOPED_TRACE(c.what);
        // A refused line, or a log that leads elsewhere, is a bad command line.
        const int code = c.lockHeld ? app::kExitAnotherInstaller : app::kExitBadCommandLine;
        if (!testing_support::MakeLogName(c, log, precious, "[fonts]\r\n")) {
            ADD_FAILURE() << "cannot make the log's name here";
            continue;
        }
        const std::vector<unsigned char> logBefore = ReadBytes(log);
        framework::UniqueHandle other;
        if (c.lockHeld) other.Reset(CreateMutexW(nullptr, FALSE, install::kInstallerLockName));
        EXPECT_EQ(RunSetup("/S /LOG=\"" + log + "\" " + (c.badLine ? "/bogus " : "") + "/D=" + dir), code);
        other.Reset();
        EXPECT_EQ(ReadBytes(log), logBefore) << "the log's name changed";
        EXPECT_EQ(ReadText(precious), "[fonts]\r\n") << "the file behind it changed";
        EXPECT_FALSE(Exists(dir)) << "installed";
        EXPECT_EQ(testing_support::InstallTraces(), std::vector<std::string>{});
        testing_support::RemoveLogName(log);
    }
}

// A journal left on the machine is a killed run's only when no other
// installer runs: an install in progress is never undone under its feet,
// and a second installer changes nothing at all.
TEST_F(SilentInstall, UndoesAKilledRunsJournalFirstButNotARunningInstallers) {
    TempDir temp;
    const std::string product = temp.path() + "\\Obelin";
    const std::string made = product + "\\made by the other run";
    {
        auto journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(journal);
        ASSERT_TRUE(journal->CreateFolder(product));
        ASSERT_TRUE(journal->CreateFolder(made));
    }  // neither undone nor committed: as a run leaves it while working, or killed
    {
        framework::UniqueHandle other(CreateMutexW(nullptr, FALSE, install::kInstallerLockName));
        ASSERT_TRUE(other);
        EXPECT_EQ(RunSetup("/S /D=" + temp.path() + "\\second"), app::kExitAnotherInstaller);
        EXPECT_TRUE(install_test::Exists(made)) << "another installer's work was undone";
        EXPECT_FALSE(install_test::Exists(temp.path() + "\\second")) << "the second installer installed";
    }
    EXPECT_EQ(RunSetup("/S /D=Q:\\Kelvo"), app::kExitBadDirectory);
    EXPECT_FALSE(install_test::Exists(made)) << "the killed run was not undone";
}

// A journal that may not be run (here: another version's) is never
// replaced by a new one, which would orphan the backups it names: every
// start stops with 5, the journal and its pointer kept.
TEST_F(SilentInstall, ARefusedJournalStopsEveryStartAndIsKept) {
    TempDir temp;
    std::string backup;
    {
        auto journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(journal);
        backup = journal->BackupFolder();
        ASSERT_TRUE(journal->CreateFolder(temp.path() + "\\Obelin"));
    }
    const std::string journalFile = backup + "\\journal.txt";
    WriteText(journalFile, "kelvo-journal 9\ndir\t" + temp.path() + "\nD\t" + temp.path() + "\\Obelin\n");
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(RunSetup("/S /D=" + temp.path() + "\\second"), app::kExitWriteFailed) << start;
        EXPECT_FALSE(install_test::Exists(temp.path() + "\\second")) << "installed over a pending journal";
        EXPECT_TRUE(install_test::Exists(temp.path() + "\\Obelin")) << "undone by a journal nobody may run";
        EXPECT_EQ(ReadText(journalFile).substr(0, 15), "kelvo-journal 9");
        const auto pointer = ReadRegString(HKEY_LOCAL_MACHINE, install::kJournalKey, install::kJournalValue);
        ASSERT_TRUE(pointer);
        EXPECT_EQ(pointer->text, backup) << "the pointer names another journal now";
    }
    // Left to an administrator, who clears it by hand.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, install::kJournalValue);
    RegDeleteValueA(key, install::kJournalFolderValue);
    RegCloseKey(key);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, KEY_WOW64_32KEY, 0);
    RemoveTree(backup);
}

// The drive root's names: where a backup folder and its journal would go.
std::vector<std::string> RootNames(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    framework::UniqueFind find(FindFirstFileA((path.substr(0, 3) + "*").c_str(), &found));
    if (!find) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find.Get(), &found));
    return names;
}

std::optional<std::string> PendingJournal() {
    const auto value = ReadRegString(HKEY_LOCAL_MACHINE, install::kJournalKey, install::kJournalValue);
    return value ? std::optional<std::string>(value->text) : std::nullopt;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindBoxOf(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD pid = 0;
    char cls[16] = {};
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid || !IsWindowVisible(hwnd) || !GetClassNameA(hwnd, cls, sizeof cls) ||
        std::string(cls) != "#32770")
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The message box a process shows, waited for up to half a minute.
HWND WaitForBoxOf(HANDLE process) {
    BoxSearch search{GetProcessId(process), nullptr};
    for (int i = 0; i < 300 && !search.found; ++i) {
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) break;  // ended without one
        EnumWindows(FindBoxOf, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

std::string WindowText(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return framework::Utf8(text);
}

// A standard user's start: before the lock, the undo of a killed run or any
// write, the installer says why and ends with 740. Wine runs every program
// elevated; these get a filtered token of their own.
TEST_F(SilentInstall, WithoutAdministratorRightsNothingIsDone) {
    TempDir temp;
    const std::string made = temp.path() + "\\Obelin\\made by a killed run";
    {
        auto journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(journal);
        ASSERT_TRUE(journal->CreateFolder(temp.path() + "\\Obelin"));
        ASSERT_TRUE(journal->CreateFolder(made));
    }  // killed: neither undone nor committed
    const std::optional<std::string> pending = PendingJournal();
    ASSERT_TRUE(pending);
    const std::vector<std::string> tree = ListTree(temp.path()), root = RootNames(temp.path());
    TempDir logs;
    const std::string log = logs.path() + "\\setup.log";
    const std::string setup = "\"" + WinePath(KELVO_SETUP_EXE) + "\"";
    auto runLimited = [&](const std::string& args) {
        const framework::UniqueHandle process = testing_support::StartLimited(setup + " " + args);
        return process ? testing_support::WaitForExit(process.Get(), 120000) : -2;
    };

    EXPECT_EQ(runLimited("/S /LOG=\"" + log + "\" /D=" + temp.path() + "\\x"), app::kExitElevationRequired);
    EXPECT_FALSE(testing_support::FileExists(log)) << "a refused run writes no log";
    EXPECT_EQ(ListTree(temp.path()), tree) << "the killed run was undone, or something installed";
    EXPECT_EQ(RootNames(temp.path()), root) << "a backup folder was made";
    EXPECT_EQ(PendingJournal(), pending) << "the journal pointer changed";
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString"));

    // A bad line needs no rights to be answered.
    EXPECT_EQ(runLimited("/S /X"), app::kExitBadCommandLine);

    // The wizard says why in a box, and ends with 740 once it is answered.
    const framework::UniqueHandle wizard = testing_support::StartLimited(setup);
    ASSERT_TRUE(wizard);
    const HWND box = WaitForBoxOf(wizard.Get());
    ASSERT_TRUE(box) << "no message box";
    EXPECT_EQ(WindowText(box), app::texts::kProductName);
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), app::texts::kNeedsAdministrator);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(testing_support::WaitForExit(wizard.Get(), 30000), app::kExitElevationRequired);
    EXPECT_EQ(ListTree(temp.path()), tree);
    EXPECT_EQ(PendingJournal(), pending);

    // With the rights, the killed run is undone first.
    EXPECT_EQ(RunSetup("/S /D=Q:\\Kelvo"), app::kExitBadDirectory);
    EXPECT_FALSE(Exists(made));
    EXPECT_FALSE(PendingJournal());
}

TEST_F(SilentInstall, RunningProductStopsTheReplacement) {
    TempDir temp;
    ASSERT_EQ(RunSetup("/S /D=" + temp.path()), app::kExitInstalled);
    const std::vector<std::string> before = ListTree(temp.path());

    const std::string program = temp.path() + "\\Obelin\\Tarnix.exe";
    std::string command = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    framework::UniqueHandle process(info.hProcess), thread(info.hThread);
    WaitForInputIdle(process.Get(), 10000);

    EXPECT_EQ(RunSetup("/S /D=" + temp.path()), app::kExitProductRunning);
    EXPECT_EQ(ListTree(temp.path()), before);
    TerminateProcess(process.Get(), 0);
    WaitForSingleObject(process.Get(), 10000);
}

// A registry value of ours that cannot be written fails the install (6),
// and the install is undone whole: no entry, no product, no backups.
TEST_F(SilentInstall, ARefusedRunValueIsAFailedInstallAndIsUndone) {
    TempDir temp;
    const std::string dir = temp.path() + "\\refused";
    const std::string log = temp.path() + "\\setup.log";
    // A Run key that nobody may write to, administrators included.
    framework::UniqueRegKey run;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                              nullptr, run.Receive(), nullptr),
              ERROR_SUCCESS);
    const auto setDacl = [&](const char* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(run.Get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
    };
    setDacl("D:(D;;KW;;;WD)(A;;KA;;;WD)");
    const std::vector<std::string> root = RootNames(temp.path());
    const int code = RunSetup("/S /LOG=\"" + log + "\" /D=" + dir);
    setDacl("D:(A;;KA;;;WD)");
    EXPECT_EQ(code, app::kExitRegistryFailed) << ReadText(log);
    EXPECT_EQ(GetFileAttributesA(dir.c_str()), INVALID_FILE_ATTRIBUTES) << "the install was not undone";
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString"));
    EXPECT_EQ(RootNames(temp.path()), root) << "a backup folder was left";
    EXPECT_NE(ReadText(log).find("failure: auto-start key not opened"), std::string::npos) << ReadText(log);
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue));
}

// The uninstaller removes the folders the install made for its directory,
// and never one that was there before (a user's own empty folder given as
// /D=, a drive's root).
TEST_F(SilentInstall, UninstallRemovesTheFoldersTheInstallMadeAndNoOther) {
    TempDir temp;
    struct Case {
        const char* what;
        std::string dir;
        std::string made;  // made by the test first, "" for none
        std::string gone;  // removed by the uninstall, "" for none
    } const cases[] = {
        {.what = "an empty folder of the user's", .dir = temp.path() + "\\mine", .made = temp.path() + "\\mine",
         .gone = ""},
        {.what = "folders the install made", .dir = temp.path() + "\\new\\deeper", .made = "",
         .gone = temp.path() + "\\new"},
        {.what = "one folder the install made in one of the user's", .dir = temp.path() + "\\own\\made",
         .made = temp.path() + "\\own", .gone = temp.path() + "\\own\\made"},
    };
    for (const Case& c : cases) {
        Forget();
        if (!c.made.empty()) {
            ASSERT_TRUE(CreateDirectoryA(c.made.c_str(), nullptr)) << c.what;
        }
        ASSERT_EQ(RunSetup("/S /NOAUTOSTART /D=" + c.dir), app::kExitInstalled) << c.what;
        const std::string uninstaller = "\"" + c.dir + "\\Obelin\\Uninstall.exe\" /S";
        std::string command = uninstaller;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &info))
            << c.what;
        framework::UniqueHandle process(info.hProcess), thread(info.hThread);
        ASSERT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0) << c.what;
        DWORD code = 99;
        GetExitCodeProcess(process.Get(), &code);
        EXPECT_EQ(code, 0u) << c.what;
        // The copy removes the product folder once its starter has ended.
        const std::string product = c.dir + "\\Obelin";
        const auto gone = [](const std::string& path) {
            return testing_support::WaitUntil(
                [&] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
        };
        gone(product);
        const std::string last = c.gone.empty() ? product : c.gone;
        EXPECT_TRUE(gone(last)) << c.what << ": " << last;
        if (!c.made.empty()) {
            EXPECT_NE(GetFileAttributesA(c.made.c_str()), INVALID_FILE_ATTRIBUTES) << c.what << ": the user's folder";
        }
        EXPECT_TRUE(testing_support::WaitUntilNoUninstaller()) << c.what;
        EXPECT_EQ(testing_support::InstallTraces(), std::vector<std::string>{}) << c.what << ": left outside the folder";
    }
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

// The setup's release settings resource replaced by text, in the language
// the build gave it (another would add a second one); false when it could
// not be.
bool ReplaceReleaseSettings(const std::string& exe, const std::string& text) {
    WORD language = 0xFFFF;
    if (HMODULE data = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceLanguagesA(data, "RELEASE", MAKEINTRESOURCEA(IDR_RELEASE_SETTINGS), FirstLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
        FreeLibrary(data);
    }
    HANDLE update = language == 0xFFFF ? nullptr : BeginUpdateResourceA(exe.c_str(), FALSE);
    return update &&
           UpdateResourceA(update, "RELEASE", MAKEINTRESOURCEA(IDR_RELEASE_SETTINGS), language,
                           const_cast<char*>(text.data()), static_cast<DWORD>(text.size())) &&
           EndUpdateResourceA(update, FALSE);
}

std::optional<DWORD> ReadEntryNumber(const char* name) {
    framework::UniqueRegKey key;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Receive()) !=
            ERROR_SUCCESS ||
        RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

// One prebuilt setup serves every release: what the entry says of the
// release comes from the resource, not from how the setup was compiled.
TEST_F(SilentInstall, TheEntryTakesTheReleaseSettingsOfTheResource) {
    TempDir temp;
    const std::string exe = temp.path() + "\\kelvo_setup.exe";
    ASSERT_TRUE(CopyFileA(WinePath(KELVO_SETUP_EXE).c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(ReplaceReleaseSettings(exe, "url=https://fleet.example\r\nchannel=beta\r\nversion=3.14.15\r\n"));
    EXPECT_EQ(RunSetup("/S /NOAUTOSTART /D=" + temp.path() + "\\apps", exe), app::kExitInstalled);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayVersion").value_or(RegString{}).text,
              "3.14.15");
    EXPECT_EQ(ReadEntryNumber("VersionMajor"), std::optional<DWORD>(3));
    EXPECT_EQ(ReadEntryNumber("VersionMinor"), std::optional<DWORD>(14));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "URLInfoAbout").value_or(RegString{}).text,
              "https://fleet.example");
}

// A missing or bad release settings resource is a damaged installer (4),
// which says why in the log and touches nothing.
TEST_F(SilentInstall, BadReleaseSettingsAreADamagedInstaller) {
    TempDir temp;
    const struct {
        std::string text;
        const char* why;  // what the log says
    } cases[] = {
        {.text = "\n", .why = "its release settings: no version"},
        {.text = "version=1.0\n", .why = "its release settings: no url"},
        {.text = "version=1.0.0.0.1\nurl=https://www.kelvo.example\n", .why = "version '1.0.0.0.1'"},
        {.text = "version=1.0\nurl=https://www.kelvo.example/\n", .why = "url 'https://www.kelvo.example/'"},
    };
    for (const auto& c : cases) {
        const std::string exe = temp.path() + "\\kelvo_setup.exe", log = temp.path() + "\\setup.log";
        ASSERT_TRUE(CopyFileA(WinePath(KELVO_SETUP_EXE).c_str(), exe.c_str(), FALSE));
        ASSERT_TRUE(ReplaceReleaseSettings(exe, c.text)) << c.why;
        const std::string dir = temp.path() + "\\apps";
        EXPECT_EQ(RunSetup("/S /LOG=" + log + " /D=" + dir, exe), app::kExitDamaged) << c.why;
        const std::string text = ReadText(log);
        EXPECT_NE(text.find("the installer is damaged: its release settings"), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_FALSE(Exists(dir)) << c.why;
        EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString")) << c.why;
        DeleteFileA(log.c_str());
    }
}

}  // namespace
