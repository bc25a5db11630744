// The install run from this test program's own resources (TestPayloads.rc).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "payload/InstallFileList.h"
#include "journal/InstallJournal.h"
#include "payload/InstallList.h"
#include "paths/InstallPath.h"
#include "InstallRun.h"
#include "InstallTestSupport.h"
#include "InstallTexts.h"
#include "settings/ProductNames.h"
#include "TestFiles.h"
#include "registration/UninstallRegistration.h"
#include "ComPtr.h"
#include "Handles.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

const char* const kList = R"(<?xml version="1.0" encoding="gb2312"?>
<Path>
  <Dictionery src="\Obelin"/>
  <Dictionery src="\Obelin\Bin"/>
  <File src="\Obelin\small.txt" type="DAT" id="301"/>
  <File src="\Obelin\Bin\medium.dll" type="DLL" id="302"/>
  <File src="\Obelin\empty.exe" type="EXE" id="303"/>
  <File src="\Obelin\Bin\same.manifest" type="MANIFEST" id="306"/>
</Path>)";

struct Installed {
    const char* src;
    const char* sample;
};
const Installed kInstalled[] = {
    {"\\Obelin\\small.txt", "small.txt"},
    {"\\Obelin\\Bin\\medium.dll", "medium.dll"},
    {"\\Obelin\\empty.exe", "empty.exe"},
    {"\\Obelin\\Bin\\same.manifest", "small.txt"},
};

// RunInstall of a list given in the test into dir.
void RunList(const std::string& dir, const std::string& xml, RecordingReporter& reporter,
             install::InstallResult* result = nullptr) {
    TiXmlDocument list;
    LoadList(list, xml);
    const install::InstallResult got = install::RunInstall(dir, {list, GetModuleHandleW(nullptr)}, BuildSettings(), reporter);
    if (result) *result = got;
}

using Failure = install::InstallResult::Failure;

void ExpectInstalled(const std::string& dir) {
    for (const Installed& f : kInstalled) {
        const std::string path = dir + f.src;
        EXPECT_TRUE(Exists(path)) << path;
        EXPECT_EQ(ReadBytes(path), ReadBytes(SamplePath(f.sample))) << path;
        EXPECT_FALSE(Exists(path + install::kPartialSuffix)) << path;
    }
}

void ExpectUninstallEntryFor(const std::string& dir) {
    const auto icon = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon");
    const auto command =
        ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString");
    ASSERT_TRUE(icon && command);
    EXPECT_EQ(icon->text, dir + "\\Obelin\\Tarnix.exe");
    EXPECT_EQ(command->text, "\"" + dir + "\\Obelin\\uninstall.exe\"") << "a command Windows runs: quoted";
}

TEST(InstallRun, InstallsEveryFileByteForByteWithOrWithoutTrailingBackslash) {
    for (const char* suffix : {"", "\\"}) {
        TempDir temp;
        RecordingReporter reporter;
        install::InstallResult result;
        RunList(temp.path() + suffix, kList, reporter, &result);
        EXPECT_TRUE(reporter.shown.empty());
        EXPECT_TRUE(result.Succeeded());
        EXPECT_EQ(result.filesWritten, std::size(kInstalled));
        EXPECT_EQ(result.foldersCreated, 2u);
        ExpectInstalled(temp.path());
        ExpectUninstallEntryFor(temp.path());
    }
}

TEST(InstallRun, DriveRootInstallsBelowTheDrive) {
    // D: is a folder of the test prefix (scripts/wine-run.sh).
    RemoveTree("D:\\Obelin");
    RecordingReporter reporter;
    RunList("D:\\", kList, reporter);
    EXPECT_TRUE(reporter.shown.empty());
    ExpectInstalled("D:");
    ExpectUninstallEntryFor("D:");
    RemoveTree("D:\\Obelin");
}

TEST(InstallRun, ExistingFileIsReplacedAndExistingFolderIsFine) {
    TempDir temp;
    CreateDirectoryA((temp.path() + "\\Obelin").c_str(), nullptr);
    WriteText(temp.path() + "\\Obelin\\small.txt", "an older, longer file that must go away entirely");
    RecordingReporter reporter;
    RunList(temp.path(), kList, reporter);
    EXPECT_TRUE(reporter.shown.empty());
    ExpectInstalled(temp.path());
}

TEST(InstallRun, ReadOnlyFileStaysWithOneMessageAndTheRunStops) {
    TempDir temp;
    const std::string kept = temp.path() + "\\Obelin\\Bin\\medium.dll";
    CreateDirectoryA((temp.path() + "\\Obelin").c_str(), nullptr);
    CreateDirectoryA((temp.path() + "\\Obelin\\Bin").c_str(), nullptr);
    WriteText(kept, "old");
    SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_READONLY);

    RecordingReporter reporter;
    install::InstallResult result;
    RunList(temp.path(), kList, reporter, &result);
    EXPECT_EQ(result.failure, Failure::CannotOpenTarget);
    EXPECT_EQ(result.failedPath, kept);
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kCannotOpenTarget);
    EXPECT_EQ(reporter.shown[0].second, install::texts::kExtractCaption);
    EXPECT_EQ(ReadBytes(kept), std::vector<unsigned char>({'o', 'l', 'd'}));
    // What came before it is written; nothing after it is.
    size_t before = 0;
    while (before < std::size(kInstalled) && temp.path() + kInstalled[before].src != kept) ++before;
    EXPECT_EQ(result.filesWritten, before);
    for (size_t i = 0; i < std::size(kInstalled); ++i) {
        const std::string path = temp.path() + kInstalled[i].src;
        if (i < before) {
            EXPECT_EQ(ReadBytes(path), ReadBytes(SamplePath(kInstalled[i].sample))) << path;
        } else if (path != kept) {
            EXPECT_FALSE(Exists(path)) << path;
        }
    }
    SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(InstallRun, MissingPayloadIsADamagedInstallerAndStopsTheRun) {
    TempDir temp;
    const std::string xml = R"(<Path><Dictionery src="\Obelin"/>
        <File src="\Obelin\gone.dat" type="DAT" id="399"/>
        <File src="\Obelin\small.txt" type="DAT" id="301"/></Path>)";
    CreateDirectoryA((temp.path() + "\\Obelin").c_str(), nullptr);
    WriteText(temp.path() + "\\Obelin\\gone.dat", "earlier");
    RecordingReporter reporter;
    install::InstallResult result;
    RunList(temp.path(), xml, reporter, &result);
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kInstallerDamaged);
    EXPECT_EQ(result.failure, Failure::MissingPayload) << "a missing payload is no success";
    EXPECT_EQ(result.failedPath, temp.path() + "\\Obelin\\gone.dat");
    EXPECT_EQ(result.filesWritten, 0u);
    EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\gone.dat"), std::vector<unsigned char>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}))
        << "the earlier file is not touched for a payload that is not there";
    EXPECT_FALSE(Exists(temp.path() + "\\Obelin\\small.txt"));
}

// Files below root with their bytes, and the uninstall entry's values.
std::map<std::string, std::vector<unsigned char>> MachineState(const std::string& root) {
    std::map<std::string, std::vector<unsigned char>> state;
    for (const std::string& name : ListTree(root)) {
        const std::string path = root + "\\" + name;
        state[name] = GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY ? std::vector<unsigned char>{}
                                                                                    : ReadBytes(path);
    }
    framework::UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Receive()) == ERROR_SUCCESS) {
        char name[256];
        BYTE data[1024];
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
            if (RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;
            std::vector<unsigned char> value(data, data + dataSize);
            value.push_back(static_cast<unsigned char>(type));
            state[std::string("registry ") + name] = value;
        }
    }
    return state;
}

// The user's cancel, seen at the next block: the journal's undo leaves the
// earlier installation exactly as it was, whenever the cancel came.
TEST(InstallRun, CancelAtAnyPointIsUndoneExactly) {
    struct Case {
        const char* name;
        const char* cancelWhenThere;  // nullptr: cancelled before the run starts
        unsigned workers;
    } const cases[] = {
        {"before the first file", nullptr, 1},
        {"in the middle", "\\Obelin\\Bin\\medium.dll", 1},
        {"at the last file", "\\Obelin\\Bin\\big.dat.part", 1},
        {"in the middle, four workers", "\\Obelin\\Bin\\medium.dll", 4},
        {"while four workers write", "\\Obelin\\Bin\\big.dat.part", 4},
    };
    for (const Case& c : cases) {
        TempDir temp;
        RecordingReporter reporter;
        RunList(temp.path(), kList, reporter);  // the earlier installation
        WriteText(temp.path() + "\\Obelin\\small.txt", "the earlier version's own bytes");
        WriteText(temp.path() + "\\Obelin\\notes.txt", "the user's");
        const auto before = MachineState(temp.path());

        auto journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(journal) << c.name;
        TiXmlDocument list;
        LoadList(list, kList);
        std::atomic<bool> cancel{c.cancelWhenThere == nullptr}, finished{false};
        install::InstallResult result;
        std::thread worker([&] {
            char buffer[install::kMaxPathChars + 1] = {};
            std::strncpy(buffer, temp.path().c_str(), install::kMaxPathChars);
            result = install::RunInstall(buffer, {list, GetModuleHandleA(nullptr)}, BuildSettings(), reporter,
                                         {journal.get(), &cancel, {}, c.workers});
            finished = true;
        });
        if (c.cancelWhenThere) {
            while (!finished && !Exists(temp.path() + c.cancelWhenThere)) Sleep(1);
            cancel = true;
        }
        worker.join();
        if (!c.cancelWhenThere) {
            EXPECT_EQ(result.failure, Failure::Cancelled) << c.name;
            EXPECT_EQ(result.filesWritten, 0u) << c.name;
        }
        EXPECT_TRUE(reporter.shown.empty()) << c.name << ": a cancel is no failure to show";
        journal->RollBack();
        EXPECT_EQ(MachineState(temp.path()), before) << c.name;
        EXPECT_FALSE(Exists(journal->BackupFolder())) << c.name;
    }
}

// Files are decoded by several workers at once: one that fails its check
// stops the others, is shown once, and the undo leaves the earlier
// installation exactly as it was, whichever worker got which file.
TEST(InstallRun, AFileThatFailsItsCheckStopsEveryWorkerAndIsUndone) {
    const char* const list = R"(<Path><Dictionery src="\Obelin"/><Dictionery src="\Obelin\Bin"/>
        <File src="\Obelin\Bin\big.dat" type="DAT" id="304"/>
        <File src="\Obelin\Bin\big2.dat" type="DAT" id="304"/>
        <File src="\Obelin\small.txt" type="DAT" id="301"/>
        <File src="\Obelin\Bin\medium.dll" type="DAT" id="305"/>
        <File src="\Obelin\Bin\big3.dat" type="DAT" id="304"/>
        <File src="\Obelin\empty.exe" type="EXE" id="303"/></Path>)";
    for (const unsigned workers : {1u, 2u, 4u}) {
        TempDir temp;
        RecordingReporter reporter;
        RunList(temp.path(), kList, reporter);  // the earlier installation
        WriteText(temp.path() + "\\Obelin\\small.txt", "the earlier version's own bytes");
        const auto before = MachineState(temp.path());

        auto journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(journal);
        TiXmlDocument doc;
        LoadList(doc, list);
        const install::InstallResult result = install::RunInstall(
            temp.path(), {doc, GetModuleHandleA(nullptr)}, BuildSettings(), reporter, {journal.get(), nullptr, {}, workers});
        EXPECT_EQ(result.failure, Failure::CorruptPayload) << workers << " workers: " << result.failedPath;
        EXPECT_EQ(result.failedPath, temp.path() + "\\Obelin\\Bin\\medium.dll") << workers;
        ASSERT_EQ(reporter.shown.size(), 1u) << workers << " workers: the failure is shown once";
        EXPECT_EQ(reporter.shown[0].first, install::texts::kInstallerDamaged);
        journal->RollBack();
        EXPECT_EQ(MachineState(temp.path()), before) << workers << " workers";
    }
}

// A list that names one file twice ends with the later payload under that
// name, however many workers there are: no two write one name at once.
TEST(InstallRun, AFileNamedTwiceIsWrittenInListOrder) {
    const char* const list = R"(<Path><Dictionery src="\Obelin"/>
        <File src="\Obelin\twice.dat" type="DAT" id="304"/>
        <File src="\Obelin\other.dll" type="DLL" id="302"/>
        <File src="\Obelin\TWICE.dat" type="DAT" id="301"/></Path>)";
    for (const bool journaled : {false, true}) {
        TempDir temp;
        RecordingReporter reporter;
        auto journal = journaled ? install::InstallJournal::Begin(temp.path()) : nullptr;
        TiXmlDocument doc;
        LoadList(doc, list);
        const install::InstallResult result = install::RunInstall(
            temp.path(), {doc, GetModuleHandleA(nullptr)}, BuildSettings(), reporter, {journal.get(), nullptr, {}, 4});
        EXPECT_TRUE(result.Succeeded()) << journaled << ": " << result.failedPath;
        EXPECT_TRUE(reporter.shown.empty()) << journaled;
        EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\twice.dat"), ReadBytes(SamplePath("small.txt"))) << journaled;
        EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\other.dll"), ReadBytes(SamplePath("medium.dll"))) << journaled;
        if (journal) journal->Commit();
    }
}

TEST(InstallRun, UnknownAndIncompleteElementsChangeNothing) {
    struct Case {
        const char* name;
        const char* xml;
    } const cases[] = {
        {"unknown elements", R"(<Path><Folder src="\Obelin"/><file src="\x" type="DAT" id="301"/>
            <Obelin/></Path>)"},
        {"incomplete elements", R"(<Path><Dictionery/><File src="\x" type="DAT"/>
            <File type="DAT" id="301"/><File src="\y" id="301"/></Path>)"},
        {"escaping paths", R"(<Path><Dictionery src="\..\escaped"/>
            <File src="\..\escaped.txt" type="DAT" id="301"/></Path>)"},
        {"no top element", R"(<?xml version="1.0"?>)"},
    };
    for (const Case& c : cases) {
        TempDir outer;
        const std::string dir = outer.path() + "\\inner";
        CreateDirectoryA(dir.c_str(), nullptr);
        RecordingReporter reporter;
        RunList(dir, c.xml, reporter);
        EXPECT_TRUE(reporter.shown.empty()) << c.name;
        EXPECT_EQ(ListTree(outer.path()), std::vector<std::string>{"inner"}) << c.name;
        ExpectUninstallEntryFor(dir);
    }
}

TEST(InstallRun, TooLongDirectoryIsRefusedAndNothingIsWritten) {
    TempDir temp;
    // 259 characters of directory leave no room for "\Obelin".
    const std::string dir = temp.path() + "\\" + std::string(258 - temp.path().size(), 'x');
    ASSERT_EQ(dir.size(), 259u);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0);
    RecordingReporter reporter;
    install::InstallResult result;
    RunList(dir, kList, reporter, &result);
    EXPECT_EQ(result.failure, Failure::PathTooLong);
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kPathTooLong);
    EXPECT_TRUE(ListTree(temp.path()).empty());
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon"));
}

TEST(InstallRun, WorkerRunsTheOwnListIntoItsDirectoryAndSetsInstallDone) {
    TempDir temp;
    auto reporter = std::make_shared<RecordingReporter>();
    auto job = std::make_shared<install::InstallJob>();
    job->dir = temp.path() + "\\";
    job->reporter = reporter;
    install::installDone.store(false);  // set once per process; each test starts afresh
    framework::UniqueHandle thread = install::StartInstallWorker(job);
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(install::installDone.load(std::memory_order_acquire));
    EXPECT_TRUE(reporter->shown.empty());
    EXPECT_TRUE(job->result.Succeeded());
    // The own list (resource 158) is data/InstallList.xml.
    const std::pair<const char*, const char*> files[] = {
        {"\\Obelin\\small.txt", "small.txt"}, {"\\Obelin\\Bin\\medium.dll", "medium.dll"},
        {"\\Obelin\\empty.exe", "empty.exe"}, {"\\Obelin\\Bin\\big.dat", "big.dat"}};
    for (const auto& [src, sample] : files)
        EXPECT_EQ(ReadBytes(temp.path() + src), ReadBytes(SamplePath(sample))) << src;
    EXPECT_EQ(job->result.filesWritten, std::size(files));
    ExpectUninstallEntryFor(temp.path());
}

TEST(InstallRun, WorkerRefusesAnOverlongDirectory) {
    auto reporter = std::make_shared<RecordingReporter>();
    auto job = std::make_shared<install::InstallJob>();
    job->dir = std::string(300, 'x');
    job->reporter = reporter;
    install::installDone.store(false);
    framework::UniqueHandle thread = install::StartInstallWorker(job);
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    ASSERT_EQ(reporter->shown.size(), 1u);
    EXPECT_EQ(reporter->shown[0].first, install::texts::kPathTooLong);
    EXPECT_EQ(job->result.failure, install::InstallResult::Failure::PathTooLong);
    EXPECT_EQ(job->result.filesWritten, 0u);
    EXPECT_TRUE(install::installDone.load(std::memory_order_acquire));
}

// The worker may outlive whoever started it: the job stays alive with it.
TEST(InstallRun, WorkerKeepsItsJobWhenTheStarterLetsGo) {
    TempDir temp;
    std::weak_ptr<install::InstallJob> watch;
    framework::UniqueHandle thread;
    {
        auto job = std::make_shared<install::InstallJob>();
        job->dir = temp.path();
        job->reporter = std::make_shared<RecordingReporter>();
        watch = job;
        install::installDone.store(false);
        thread = install::StartInstallWorker(std::move(job));
    }
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\Bin\\big.dat"), ReadBytes(SamplePath("big.dat")));
}

}  // namespace
