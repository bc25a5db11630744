// The install journal: what it records is undone exactly, by a rollback in
// the same process or by the next start after a killed one; a commit keeps
// the new state and drops the backups.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "InstallJournal.h"
#include "InstallTestSupport.h"
#include "TestFiles.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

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
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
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
        const char text[] = "after";
        EXPECT_EQ(journal.SetValue(HKEY_CURRENT_USER, kTestKey, "Kept", REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   sizeof text),
                  ERROR_SUCCESS);
        EXPECT_EQ(journal.SetValue(HKEY_CURRENT_USER, kTestKey, "Added", REG_SZ,
                                   reinterpret_cast<const BYTE*>(text), sizeof text),
                  ERROR_SUCCESS);
        framework::UniqueRegKey made;
        EXPECT_EQ(journal.CreateKey(HKEY_CURRENT_USER, kNewKey, made), ERROR_SUCCESS);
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
    EXPECT_TRUE(install::RecoverInterruptedInstall());
    EXPECT_EQ(Take(temp_.path()), before);
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(NoPendingInstall());
    EXPECT_FALSE(install::RecoverInterruptedInstall()) << "nothing left to undo";
}

TEST_F(Journal, APointerThatIsNotOneOfOurBackupsIsDroppedAndNothingIsTouched) {
    const Snapshot before = Take(temp_.path());
    for (const std::string& pointer : {dir_, temp_.path(), std::string("C:\\windows")}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kJournalKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, install::kJournalValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pointer.c_str()),
                       static_cast<DWORD>(pointer.size() + 1));
        RegCloseKey(key);
        EXPECT_FALSE(install::RecoverInterruptedInstall()) << pointer;
        EXPECT_TRUE(NoPendingInstall()) << pointer;
        EXPECT_EQ(Take(temp_.path()), before) << pointer;
    }
    EXPECT_TRUE(Exists("C:\\windows\\system32"));
}

TEST_F(Journal, NoJournalWithoutADrive) {
    EXPECT_FALSE(install::InstallJournal::Begin("Q:\\Product"));
    EXPECT_FALSE(install::InstallJournal::Begin("relative\\Product"));
    EXPECT_TRUE(NoPendingInstall());
}

}  // namespace
