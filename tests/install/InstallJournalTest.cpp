// The install journal: what it records is undone exactly, by a rollback in
// the same process or by the next start after a killed one; a commit keeps
// the new state and drops the backups.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "journal/InstallJournal.h"
#include "journal/Recovery.h"
#include "settings/ProductNames.h"
#include "journal/ProductUndoScope.h"
#include "registration/UninstallRegistration.h"
#include "InstallTestSupport.h"
#include "JournalValues.h"
#include "TestFiles.h"
#include "Text.h"

namespace {

using namespace install_test;
using testing_support::TempDir;
using Outcome = install::Recovery::Outcome;

constexpr const char* kTestKey = "Software\\KelvoJournalTest";
constexpr const char* kNewKey = "Software\\KelvoJournalTest\\Made";

// Every file below root with its content, and the test key's values.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::string& root) {
    Snapshot shot;
    for (const std::string& name : ListTree(root)) {
        const std::string path = root + "\\" + name;
        if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            shot["dir " + name] = "";
        } else {
            const auto bytes = ReadBytes(path);
            shot["file " + name] = std::string(bytes.begin(), bytes.end());
        }
    }
    for (const char* value : {"Kept", "Added", "Number"}) {
        const auto text = ReadRegString(HKEY_CURRENT_USER, kTestKey, value);
        if (text) shot[std::string("value ") + value] = text->text;
    }
    HKEY made = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kNewKey, 0, KEY_READ, &made) == ERROR_SUCCESS) {
        shot["key Made"] = "";
        RegCloseKey(made);
    }
    return shot;
}

bool NoPendingInstall() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return true;
    const bool value = RegQueryValueExA(key, install::kJournalValue, nullptr, nullptr, nullptr, nullptr) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    return !value;
}

class Journal : public testing::Test {
protected:
    void SetUp() override {
        RegDeleteKeyA(HKEY_CURRENT_USER, kNewKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const char kept[] = "before";
        RegSetValueExA(key, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>(kept), sizeof kept);
        RegCloseKey(key);
        // An earlier installation: two files and a folder.
        dir_ = temp_.path() + "\\Product";
        CreateDirectoryA(dir_.c_str(), nullptr);
        CreateDirectoryA((dir_ + "\\Bin").c_str(), nullptr);
        WriteText(dir_ + "\\main.exe", "old main");
        WriteText(dir_ + "\\Bin\\tool.dll", "old tool");
        SetFileAttributesA((dir_ + "\\Bin\\tool.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    void TearDown() override {
        SetFileAttributesA((dir_ + "\\Bin\\tool.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
        RegDeleteKeyA(HKEY_CURRENT_USER, kNewKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    }

    // What an install does: replaces both files, adds a folder and a file,
    // changes a value, adds one and a key.
    void Install(install::InstallJournal& journal) {
        ASSERT_TRUE(journal.CreateFolder(dir_ + "\\Data"));
        ASSERT_TRUE(journal.CreateFolder(dir_ + "\\Bin")) << "an existing folder is fine";
        for (const char* name : {"\\main.exe", "\\Bin\\tool.dll", "\\Data\\new.dat"}) {
            ASSERT_TRUE(journal.MoveAside(dir_ + name)) << name;
            ASSERT_TRUE(journal.NewFile(dir_ + name)) << name;
            WriteText(dir_ + name, "new");
        }
        WriteText(dir_ + "\\Data\\new.dat.part", "a leftover");
        const std::string text = framework::Utf16LeBytes("after");
        EXPECT_EQ(journal.SetValue(HKEY_CURRENT_USER, kTestKey, "Kept", REG_SZ, text), ERROR_SUCCESS);
        EXPECT_EQ(journal.SetValue(HKEY_CURRENT_USER, kTestKey, "Added", REG_SZ, text), ERROR_SUCCESS);
        framework::UniqueRegKey made;
        EXPECT_EQ(journal.CreateKey(HKEY_CURRENT_USER, kNewKey, made), ERROR_SUCCESS);
    }

    // What this fixture's install may have done: its directory, the test
    // key's two values and its new key.
    install::UndoScope Scope(const std::string& dir) const {
        install::UndoScope scope;
        scope.trees = {dir};
        const auto any = [](const std::string&) { return true; };
        scope.values = {{"HKCU", kTestKey, "Kept", any}, {"HKCU", kTestKey, "Added", any}};
        scope.keys = {{"HKCU", kNewKey}};
        return scope;
    }
    install::UndoScopeOf ScopeOf() const {
        return [this](const std::string& dir) { return Scope(dir); };
    }
    // An install killed before it could undo or commit: its backup folder,
    // with the journal and the pointer left behind; empty when none began.
    std::string KilledInstall() {
        auto journal = install::InstallJournal::Begin(dir_);
        if (!journal) return {};
        Install(*journal);
        return journal->BackupFolder();
    }

    TempDir temp_;
    std::string dir_;
};

TEST_F(Journal, RollBackPutsBackExactlyWhatWasThere) {
    const Snapshot before = Take(temp_.path());
    auto journal = install::InstallJournal::Begin(dir_);
    ASSERT_TRUE(journal);
    const std::string backup = journal->BackupFolder();
    EXPECT_TRUE(Exists(backup));
    EXPECT_FALSE(NoPendingInstall());
    Install(*journal);
    EXPECT_NE(Take(temp_.path()), before);
    EXPECT_EQ(ReadBytes(dir_ + "\\main.exe"), std::vector<unsigned char>({'n', 'e', 'w'}));

    journal->RollBack();
    EXPECT_EQ(Take(temp_.path()), before);
    EXPECT_TRUE(GetFileAttributesA((dir_ + "\\Bin\\tool.dll").c_str()) & FILE_ATTRIBUTE_READONLY)
        << "the file itself comes back, attributes and all";
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(NoPendingInstall());
    journal->RollBack();  // once more changes nothing
    EXPECT_EQ(Take(temp_.path()), before);
}

TEST_F(Journal, CommitKeepsTheNewStateAndDropsTheBackups) {
    auto journal = install::InstallJournal::Begin(dir_);
    ASSERT_TRUE(journal);
    const std::string backup = journal->BackupFolder();
    Install(*journal);
    const Snapshot after = Take(temp_.path());
    journal->Commit();
    EXPECT_EQ(Take(temp_.path()), after);
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(NoPendingInstall());
    journal->RollBack();  // too late: nothing is undone after a commit
    EXPECT_EQ(Take(temp_.path()), after);
}

TEST_F(Journal, TheNextStartUndoesAKilledInstall) {
    const Snapshot before = Take(temp_.path());
    std::string backup;
    {
        auto journal = install::InstallJournal::Begin(dir_);
        ASSERT_TRUE(journal);
        backup = journal->BackupFolder();
        Install(*journal);
        // Killed now: no rollback, no commit; the journal ends in a line
        // cut by the kill, whose step never happened.
    }
    {
        framework::UniqueFile file(CreateFileA((backup + "\\journal.txt").c_str(), FILE_APPEND_DATA, 0, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        const char cut[] = "M\tC:\\never-there";
        DWORD written = 0;
        WriteFile(file.Get(), cut, sizeof cut - 1, &written, nullptr);
    }
    EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Undone);
    EXPECT_EQ(Take(temp_.path()), before);
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(NoPendingInstall());
    EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Nothing) << "nothing left to undo";
}

// An undo stopped after any step, before or after it was written down, and
// taken up by the next start (itself stopped once more, or not) ends as one
// clean undo: nothing put back is deleted, nothing is undone twice.
TEST_F(Journal, AnUndoStoppedAnywhereEndsAsOneCleanUndo) {
    const Snapshot before = Take(temp_.path());
    size_t steps = 0;
    {
        auto journal = install::InstallJournal::Begin(dir_);
        ASSERT_TRUE(journal);
        Install(*journal);
        steps = journal->Steps().size();
        journal->RollBack();
    }
    ASSERT_GT(steps, 6u);
    struct Stop {
        size_t first;       // steps undone by the rollback before its kill
        bool recorded;      // whether the last of them was written down
        size_t second;      // then by a recovery that was killed too; 0: none
    };
    std::vector<Stop> stops;
    for (size_t first = 1; first <= steps; ++first)
        for (const bool recorded : {true, false}) stops.push_back({first, recorded, 0});
    stops.push_back({2, false, 1});
    stops.push_back({3, true, 2});
    for (const Stop& stop : stops) {
        const std::string what = "stopped after " + std::to_string(stop.first) +
                                 (stop.recorded ? " steps" : " steps, the last one not written down") +
                                 (stop.second ? ", then after " + std::to_string(stop.second) + " more" : "");
        auto journal = install::InstallJournal::Begin(dir_);
        ASSERT_TRUE(journal) << what;
        const std::string backup = journal->BackupFolder();
        Install(*journal);
        const install::UndoStop kill{stop.first, stop.recorded};
        EXPECT_FALSE(journal->RollBack(&kill)) << what;
        journal.reset();
        EXPECT_FALSE(NoPendingInstall()) << what;
        if (stop.second) {
            const install::UndoStop again{stop.second, false};
            EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf(), &again).outcome, Outcome::Incomplete) << what;
        }
        EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Undone) << what;
        EXPECT_EQ(Take(temp_.path()), before) << what;
        EXPECT_TRUE(GetFileAttributesA((dir_ + "\\Bin\\tool.dll").c_str()) & FILE_ATTRIBUTE_READONLY) << what;
        EXPECT_FALSE(Exists(backup)) << what;
        EXPECT_TRUE(NoPendingInstall()) << what;
    }
}

// An earlier file whose folder was removed by hand after the kill can never
// go back: nothing stays pending (the next install is not stopped by it),
// and the backup folder keeps the file for an administrator.
TEST_F(Journal, AnEarlierFileWithoutItsFolderStaysInTheBackups) {
    const std::string backup = KilledInstall();
    ASSERT_FALSE(backup.empty());
    RemoveTree(dir_ + "\\Bin");
    EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Undone);
    EXPECT_TRUE(NoPendingInstall());
    EXPECT_EQ(ReadBytes(dir_ + "\\main.exe"), std::vector<unsigned char>({'o', 'l', 'd', ' ', 'm', 'a', 'i', 'n'}));
    bool kept = false;
    for (const std::string& name : ListTree(backup))
        kept = kept || ReadBytes(backup + "\\" + name) == std::vector<unsigned char>({'o', 'l', 'd', ' ', 't', 'o', 'o', 'l'});
    EXPECT_TRUE(kept) << "the earlier tool.dll is kept in " << backup;
    EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Nothing);
    RemoveTree(backup);  // as the administrator would, once they have looked
}

// A step that cannot be undone (a new file held open) keeps the backups,
// the journal and the pointer; once it can, the next start finishes it.
TEST_F(Journal, AFailedUndoKeepsTheBackupsForTheNextStart) {
    const Snapshot before = Take(temp_.path());
    auto journal = install::InstallJournal::Begin(dir_);
    ASSERT_TRUE(journal);
    const std::string backup = journal->BackupFolder();
    Install(*journal);
    {
        framework::UniqueFile held(CreateFileA((dir_ + "\\main.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(journal->RollBack());
        EXPECT_TRUE(journal->Incomplete());
        EXPECT_TRUE(Exists(backup));
        EXPECT_TRUE(Exists(backup + "\\journal.txt"));
        EXPECT_FALSE(NoPendingInstall());
        const std::vector<unsigned char> old = {'o', 'l', 'd', ' ', 't', 'o', 'o', 'l'};
        EXPECT_EQ(ReadBytes(dir_ + "\\Bin\\tool.dll"), old) << "what could be put back is back";
        EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Incomplete) << "still held";
        EXPECT_TRUE(Exists(backup));
    }
    journal.reset();
    EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Undone);
    EXPECT_EQ(Take(temp_.path()), before);
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(NoPendingInstall());
}

TEST_F(Journal, APointerThatIsNotOneOfOurBackupsIsDroppedAndNothingIsTouched) {
    const Snapshot before = Take(temp_.path());
    for (const std::string& pointer : {dir_, temp_.path(), std::string("C:\\windows")}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, install::kJournalValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pointer.c_str()),
                       static_cast<DWORD>(pointer.size() + 1));
        RegCloseKey(key);
        const install::Recovery recovery = install::RecoverInterruptedInstall(ScopeOf());
        EXPECT_EQ(recovery.outcome, Outcome::Nothing) << pointer;
        EXPECT_EQ(recovery.backup, "") << pointer;
        EXPECT_TRUE(NoPendingInstall()) << pointer;
        EXPECT_EQ(Take(temp_.path()), before) << pointer;
    }
    EXPECT_TRUE(Exists("C:\\windows\\system32"));
}

void AppendLine(const std::string& journal, const std::string& line) {
    framework::UniqueFile file(
        CreateFileA(journal.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    const std::string text = line + "\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// The killed run's journal is left, pointer and all, for an administrator.
void ForgetJournal(const std::string& backup) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, install::kJournalValue);
        RegDeleteValueA(key, install::kJournalFolderValue);
        RegCloseKey(key);
    }
    RemoveTree(backup);
}

std::string JournalText(const std::string& backup) {
    const auto bytes = ReadBytes(backup + "\\journal.txt");
    return std::string(bytes.begin(), bytes.end());
}

// Someone who could write to a killed run's journal adds a step outside its
// scope, or gives it a head that does not name its directory on its drive:
// the next start must not run it, nor anything else the journal says.
TEST_F(Journal, ATamperedJournalIsNotRunAtAll) {
    const std::string outside = temp_.path() + "\\outside.txt";
    const std::string planted = "C:\\windows\\system32\\kelvo-forged.dll";
    using Tamper = std::function<void(const std::string& backup)>;
    // Appends line, with BACKUP for the journal's own folder, beside a
    // forged file in that folder.
    const auto step = [](const std::string& line) -> Tamper {
        return [line](const std::string& backup) {
            std::string text = line;
            if (text.find("BACKUP") != std::string::npos) text.replace(text.find("BACKUP"), 6, backup);
            WriteText(backup + "\\1", "forged library");
            AppendLine(backup + "\\journal.txt", text);
        };
    };
    // The same steps under another head (the lines before the steps).
    const auto head = [](const std::string& lines) -> Tamper {
        return [lines](const std::string& backup) {
            const std::string text = JournalText(backup);
            SetFileAttributesA((backup + "\\journal.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
            WriteText(backup + "\\journal.txt", lines + text.substr(text.find('\n', text.find('\n') + 1) + 1));
        };
    };
    const struct {
        const char* what;
        Tamper tamper;
    } cases[] = {
        {"a file elsewhere", step("F\t" + outside)},
        {"a walk out of the directory", step("F\t" + dir_ + "\\..\\outside.txt")},
        {"a slash walk out", step("F\t" + dir_ + "/../outside.txt")},
        {"a stream of a file inside", step("F\t" + dir_ + "\\main.exe:forged")},
        {"a move into the system folder", step("M\t" + planted + "\tBACKUP\\1")},
        {"a move from a file elsewhere", step("M\t" + dir_ + "\\main.exe\t" + outside)},
        {"a value of its own", step(std::string("V\tHKCU\t") + kTestKey + "\tForged\t1:6500")},
        {"a value in another key", step("V\tHKLM\tSoftware\\Microsoft\\Windows\\CurrentVersion\\Run\tKept\t-")},
        {"a key of its own", step("K\tHKCU\tSoftware\\KelvoForged")},
        {"a line that is no step", step("X\t" + outside)},
        {"the first version's header", head("kelvo-journal 1\n")},
        {"no directory line", head("kelvo-journal 2\n")},
        {"a directory on another drive", head("kelvo-journal 2\ndir\tZ:\\Product\n")},
        {"a relative directory", head("kelvo-journal 2\ndir\tProduct\n")},
    };
    for (const auto& c : cases) {
        WriteText(outside, "not the installer's");
        const std::string backup = KilledInstall();
        ASSERT_FALSE(backup.empty()) << c.what;
        const Snapshot killed = Take(temp_.path());
        c.tamper(backup);
        const std::string tampered = JournalText(backup);

        EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Refused) << c.what;
        EXPECT_EQ(Take(temp_.path()), killed) << c.what << ": nothing may be undone, nor done";
        EXPECT_FALSE(Exists(planted)) << c.what;
        EXPECT_FALSE(ReadRegString(HKEY_CURRENT_USER, kTestKey, "Forged")) << c.what;
        EXPECT_EQ(JournalText(backup), tampered) << c.what << ": the journal stays as it is for an administrator";
        EXPECT_FALSE(NoPendingInstall()) << c.what << ": never replaced, never dropped";
        ForgetJournal(backup);
        // Back to the earlier installation for the next case.
        RemoveTree(dir_);
        SetUp();
    }
}

void SetIdentity(const std::string& identity) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, install::kJournalFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(identity.c_str()),
                   static_cast<DWORD>(identity.size() + 1));
    RegCloseKey(key);
}

// What a kill or someone else leaves for the next start, and what that start
// must make of it: undo it to the earlier installation, or touch nothing and
// stop (the installer then ends with 5, naming the backup folder).
TEST_F(Journal, TheNextStartJudgesWhatAKilledRunLeft) {
    struct Case {
        const char* what;
        // Makes the killed run's leftovers; returns the backup folder.
        std::function<std::string()> leave;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a torn last line, then an undo killed after its first record",
         [this] {
             const std::string backup = KilledInstall();
             const std::string cut = "M\t" + dir_ + "\\Data\\half";
             framework::UniqueFile file(CreateFileA((backup + "\\journal.txt").c_str(), FILE_APPEND_DATA, 0, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
             DWORD written = 0;
             WriteFile(file.Get(), cut.data(), static_cast<DWORD>(cut.size()), &written, nullptr);
             file.Reset();
             const install::UndoStop stop{1, true};
             EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf(), &stop).outcome, Outcome::Incomplete);
             const std::string text = JournalText(backup);
             EXPECT_EQ(text.back(), '\n');
             EXPECT_EQ(text.find("half"), std::string::npos) << "the torn line stays cut off";
             EXPECT_NE(text.find("\nU\t"), std::string::npos) << "the undo's record starts its own line";
             return backup;
         },
         Outcome::Undone},
        {"an earlier file copied across volumes, its original not yet deleted",
         [this] {
             auto journal = install::InstallJournal::Begin(dir_);
             EXPECT_TRUE(journal->MoveAside(dir_ + "\\main.exe"));
             const std::string backup = journal->BackupFolder();
             WriteText(dir_ + "\\main.exe", "old main");
             return backup;
         },
         Outcome::Undone},
        {"the pointer's folder identity is another folder's",
         [this] {
             const std::string backup = KilledInstall();
             SetIdentity("00000001-0000000000000001");
             return backup;
         },
         Outcome::Refused},
        {"a step outside its scope, then a cut last line",
         [this] {
             const std::string backup = KilledInstall();
             AppendLine(backup + "\\journal.txt", "F\t" + temp_.path() + "\\outside.txt");
             framework::UniqueFile file(CreateFileA((backup + "\\journal.txt").c_str(), FILE_APPEND_DATA, 0, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
             const char cut[] = "F\tC:\\cut";
             DWORD written = 0;
             WriteFile(file.Get(), cut, sizeof cut - 1, &written, nullptr);
             return backup;
         },
         Outcome::Refused},
        {"a folder made again under the backup folder's name",
         [this] {
             const std::string backup = KilledInstall();
             const std::string moved = temp_.path() + "\\moved-backup";
             EXPECT_TRUE(MoveFileA(backup.c_str(), moved.c_str()));
             EXPECT_TRUE(CreateDirectoryA(backup.c_str(), nullptr));
             for (const std::string& name : ListTree(moved))
                 EXPECT_TRUE(CopyFileA((moved + "\\" + name).c_str(), (backup + "\\" + name).c_str(), TRUE));
             return backup;
         },
         Outcome::Refused},
    };
    for (const Case& c : cases) {
        const Snapshot before = Take(temp_.path());
        const std::string backup = c.leave();
        ASSERT_FALSE(backup.empty()) << c.what;
        const Snapshot left = Take(temp_.path());
        const std::string journalLeft = JournalText(backup);

        EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, c.outcome) << c.what;
        if (c.outcome == Outcome::Undone) {
            EXPECT_EQ(Take(temp_.path()), before) << c.what << ": the earlier installation, exactly";
            EXPECT_FALSE(Exists(backup)) << c.what;
            EXPECT_TRUE(NoPendingInstall()) << c.what;
        } else {
            EXPECT_EQ(Take(temp_.path()), left) << c.what << ": nothing undone, nothing done";
            EXPECT_EQ(JournalText(backup), journalLeft) << c.what << ": the journal is kept as it was";
            EXPECT_FALSE(NoPendingInstall()) << c.what << ": the pointer stays";
            EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Refused)
                << c.what << ": every start stops again";
        }
        ForgetJournal(backup);
        RemoveTree(temp_.path() + "\\moved-backup");
        RemoveTree(dir_);
        SetUp();
    }
}

// A new file still held where the earlier one goes back, with the earlier
// one's bytes: the backup stays until the new file is gone, or the next
// start would delete the only copy.
TEST_F(Journal, AHeldNewFileKeepsTheEarlierOneInTheBackups) {
    const Snapshot before = Take(temp_.path());
    std::string backup;
    {
        auto journal = install::InstallJournal::Begin(dir_);
        ASSERT_TRUE(journal);
        backup = journal->BackupFolder();
        ASSERT_TRUE(journal->MoveAside(dir_ + "\\main.exe"));
        ASSERT_TRUE(journal->NewFile(dir_ + "\\main.exe"));
        WriteText(dir_ + "\\main.exe", "old main");
    }
    {
        framework::UniqueFile held(CreateFileA((dir_ + "\\main.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Incomplete);
        EXPECT_TRUE(Exists(backup + "\\1")) << "the earlier file stays in the backups";
    }
    EXPECT_EQ(install::RecoverInterruptedInstall(ScopeOf()).outcome, Outcome::Undone);
    EXPECT_EQ(Take(temp_.path()), before);
}

TEST_F(Journal, NoJournalWithoutADrive) {
    EXPECT_FALSE(install::InstallJournal::Begin("Q:\\Product"));
    EXPECT_FALSE(install::InstallJournal::Begin("relative\\Product"));
    EXPECT_TRUE(NoPendingInstall());
}

}  // namespace

namespace {

// The product's own scope as the next start builds it, here for a drive's
// root, where the install run writes "D:\Obelin\..." from "D:".
TEST(ProductScope, TakesWhatAnInstallIntoADriveRootWroteAndNothingElse) {
    TiXmlDocument list;
    install_test::LoadList(list, "<Path><Dictionery src=\"\\Obelin\"/>"
                                 "<File src=\"\\Obelin\\Tarnix.exe\" type=\"EXE\" id=\"1\"/></Path>");
    const install::UndoScope scope = install::ProductUndoScope("D:\\", list);
    wchar_t folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
    const std::string allUsersDesktop = framework::Utf8(folder);
    const std::string backup = "D:\\KelvoSetupBackup-00112233445566778899aabbccddeeff";
    const std::string entry = std::string("V\tHKLM\t") + install::kUninstallKey + "\t";
    const std::string run = std::string("V\tHKLM\t") + install::kRunKey + "\t" + install::kAutoStartValue + "\t";
    const struct {
        std::string line;
        bool inside;
    } cases[] = {
        {entry + "QuietUninstallString\t" + install_test::JournalSz("\"D:\\Obelin\\uninstall.exe\" /S"), true},
        {entry + "UninstallString\t" + install_test::JournalSz("D:\\Obelin\\uninstall.exe"), true},
        {entry + "DisplayVersion\t" + install_test::JournalSz("0.9"), true},
        {entry + "QuietUninstallString\t" + install_test::JournalSz("\"C:\\evil.exe\" /S"), false},
        {entry + "UninstallString\t" + install_test::JournalSz("C:\\evil.exe"), false},
        {entry + "Evil\t-", false},
        {run + install_test::JournalSz("D:\\Obelin\\Tarnix.exe"), true},
        {run + "-", true},
        {run + install_test::JournalSz("D:\\Tarnix.exe"), false},
        // This version's quoted commands; the icon stays a bare path.
        {entry + "UninstallString\t" + install_test::JournalSz("\"D:\\Obelin\\uninstall.exe\""), true},
        {entry + "UninstallString\t" + install_test::JournalSz("\"D:\\Obelin\\uninstall.exe\" /evil"), false},
        {entry + "UninstallString\t" + install_test::JournalSz("\"C:\\evil.exe\""), false},
        {run + install_test::JournalSz("\"D:\\Obelin\\Tarnix.exe\""), true},
        {run + install_test::JournalSz("\"D:\\Obelin\\Tarnix.exe\" /evil"), false},
        {run + install_test::JournalSz("\"D:\\Tarnix.exe\""), false},
        {entry + "DisplayIcon\t" + install_test::JournalSz("D:\\Obelin\\Tarnix.exe"), true},
        {entry + "DisplayIcon\t" + install_test::JournalSz("\"D:\\Obelin\\Tarnix.exe\""), false},
        {"F\tD:\\Obelin\\Tarnix.exe", true},
        {"M\tD:\\Obelin\\Bin\\old.dll\t" + backup + "\\3", true},
        {"D\tD:\\Obelin", true},
        {"F\tD:\\Windows\\x.dll", false},
        {"F\tD:\\Obelin.dll", false},
        {std::string("K\tHKLM\t") + install::kUninstallKey, true},
        // The Run key is made when a view lacks it (and goes only while empty).
        {std::string("K\tHKLM32\t") + install::kRunKey, true},
        {std::string("K\tHKLM32\tSoftware\\Microsoft\\Windows\\CurrentVersion"), false},
        {std::string("V\tHKLM32\t") + install::kUninstallKey + "\tKelvoFoldersMadeFrom\t" +
             install_test::JournalSz("D:\\"),
         true},
        {std::string("V\tHKLM32\t") + install::kUninstallKey + "\tKelvoFoldersMadeFrom\t" +
             install_test::JournalSz("C:\\Windows"),
         false},
        {std::string("V\tHKCU\t") + install::kUninstallKey + "\tDisplayName\t-", false},
        // This version's values: the release's numbers and the shortcuts' places.
        {entry + "VersionMajor\t-", true},
        {entry + "VersionMinor\t" + install_test::JournalSz("x"), true},
        {entry + "KelvoShortcutPlaces\t-", true},
        // A run as the local system account made the desktop shortcut
        // everyone's: whoever undoes it may remove that one, and no other file there.
        {"F\t" + allUsersDesktop + "\\Kelvo.lnk", true},
        {"F\t" + allUsersDesktop + "\\Other.lnk", false},
        {"M\t" + allUsersDesktop + "\\Kelvo.lnk\t" + backup + "\\4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(install::StepOutsideScope(c.line, scope, backup).empty(), c.inside) << c.line;
}

}  // namespace
