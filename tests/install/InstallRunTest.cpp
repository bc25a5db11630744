// The install run from this test program's own resources (TestPayloads.rc).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "payload/InstallFileList.h"
#include "journal/InstallJournal.h"
#include "payload/InstallList.h"
#include "paths/InstallPath.h"
#include "InstallRun.h"
#include "InstallTestSupport.h"
#include "InstallTraces.h"
#include "InstallTexts.h"
#include "settings/ProductNames.h"
#include "TestFiles.h"
#include "registration/UninstallRegistration.h"
#include "ComPtr.h"
#include "Handles.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

// Two folders and four files, each folder listed before what goes into it. The ids name payload
// resources of this test program; 301 and 306 are different resources that must both come out with
// the bytes of small.txt. Most tests also use this list to set up the earlier installation that a
// later run replaces.
const char* const kList = R"(<?xml version="1.0" encoding="gb2312"?>
<Path>
  <Dictionery src="\Obelin"/>
  <Dictionery src="\Obelin\Bin"/>
  <File src="\Obelin\small.txt" type="DAT" id="301"/>
  <File src="\Obelin\Bin\medium.dll" type="DLL" id="302"/>
  <File src="\Obelin\empty.exe" type="EXE" id="303"/>
  <File src="\Obelin\Bin\same.manifest" type="MANIFEST" id="306"/>
</Path>)";

// Pairs an installed path, relative to the install directory, with the sample file whose bytes it
// must have.
struct Installed {
    const char* src;
    const char* sample;
};
// The order is that of the File elements in kList. The read-only test depends on it: it takes the
// position of a path in this table as the number of files written before it.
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
    // No control is passed, so the run has neither a journal nor a cancel flag from the test.
    const install::InstallResult got = install::RunInstall(dir, {list, GetModuleHandleW(nullptr)}, BuildSettings(), reporter);
    if (result) *result = got;
}

using Failure = install::InstallResult::Failure;

// Each test finds the prefix without an entry and leaves it so.
class InstallRun : public testing::Test {
    testing_support::PrefixLeftAsFound prefix_;
};

// Besides the bytes, this checks that no file with the partial suffix is left beside a finished
// one: content is written under that name first, and a leftover would mean the last step was
// missed.
void ExpectInstalled(const std::string& dir) {
    for (const Installed& f : kInstalled) {
        const std::string path = dir + f.src;
        EXPECT_TRUE(Exists(path)) << path;
        EXPECT_EQ(ReadBytes(path), ReadBytes(SamplePath(f.sample))) << path;
        EXPECT_FALSE(Exists(path + install::kPartialSuffix)) << path;
    }
}

// Takes the directory without a trailing backslash; for a drive root that is "D:", which gives
// "D:\Obelin\Tarnix.exe".
void ExpectUninstallEntryFor(const std::string& dir) {
    const auto icon = ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon");
    const auto command =
        ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "UninstallString");
    // Both values are optional and are dereferenced below, so a missing one has to end this
    // function here. The calling test goes on, since an ASSERT returns only from the function it
    // stands in.
    ASSERT_TRUE(icon && command);
    EXPECT_EQ(icon->text, dir + "\\Obelin\\Tarnix.exe");
    EXPECT_EQ(command->text, "\"" + dir + "\\Obelin\\uninstall.exe\"") << "a command Windows runs: quoted";
}

// Both spellings of the directory are checked against the path without the backslash, so a doubled
// backslash in the uninstall entry would show up as a difference.
TEST_F(InstallRun, InstallsEveryFileByteForByteWithOrWithoutTrailingBackslash) {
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

TEST_F(InstallRun, DriveRootInstallsBelowTheDrive) {
    // D: is a folder of the test prefix (scripts/wine-run.sh).
    RemoveTree("D:\\Obelin");
    RecordingReporter reporter;
    RunList("D:\\", kList, reporter);
    EXPECT_TRUE(reporter.shown.empty());
    ExpectInstalled("D:");
    ExpectUninstallEntryFor("D:");
    RemoveTree("D:\\Obelin");
}

TEST_F(InstallRun, ExistingFileIsReplacedAndExistingFolderIsFine) {
    TempDir temp;
    CreateDirectoryA((temp.path() + "\\Obelin").c_str(), nullptr);
    // The old text is there to catch a file that is overwritten in place without being cut: its
    // tail would remain behind the new bytes and the comparison would fail.
    WriteText(temp.path() + "\\Obelin\\small.txt", "an older, longer file that must go away entirely");
    RecordingReporter reporter;
    RunList(temp.path(), kList, reporter);
    EXPECT_TRUE(reporter.shown.empty());
    ExpectInstalled(temp.path());
}

TEST_F(InstallRun, ReadOnlyFileStaysWithOneMessageAndTheRunStops) {
    TempDir temp;
    const std::string kept = temp.path() + "\\Obelin\\Bin\\medium.dll";
    CreateDirectoryA((temp.path() + "\\Obelin").c_str(), nullptr);
    CreateDirectoryA((temp.path() + "\\Obelin\\Bin").c_str(), nullptr);
    WriteText(kept, "old");
    // Windows refuses to replace a file with this attribute, which gives a failure in the middle
    // of the list, with one file before it and two after it.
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
    // Windows does not delete a read-only file, so the attribute has to go before the temporary
    // directory can be removed.
    SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(InstallRun, MissingPayloadIsADamagedInstallerAndStopsTheRun) {
    TempDir temp;
    // No payload has the id 399. The valid file behind it shows whether the run really stops, and
    // the earlier gone.dat shows whether the target is opened before the payload has been found.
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
    // The entry is read in the 32-bit view of the registry, the same view WriteEarlierEntry uses.
    // If the key does not exist, the snapshot simply has no registry lines, which lets an absent
    // entry be compared as well.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Receive()) == ERROR_SUCCESS) {
        char name[256];
        BYTE data[1024];
        for (DWORD i = 0;; ++i) {
            // RegEnumValueA takes the buffer sizes in these variables and overwrites them with the
            // lengths it found. They must be set anew for each value, or a short value would
            // shrink the room for the next one.
            DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
            if (RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;
            std::vector<unsigned char> value(data, data + dataSize);
            // The type goes behind the data, so a value put back with the same bytes but as
            // another type still counts as changed.
            value.push_back(static_cast<unsigned char>(type));
            // The prefix keeps the registry values apart from the files, which share this map.
            state[std::string("registry ") + name] = value;
        }
    }
    return state;
}

// The names whose bytes differ between two states, or that one lacks.
std::vector<std::string> Changed(const std::map<std::string, std::vector<unsigned char>>& before,
                                 const std::map<std::string, std::vector<unsigned char>>& after) {
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            changed.push_back(name + " (gone)");
        } else if (found->second != bytes) {
            changed.push_back(name + " (changed)");
        }
    }
    for (const auto& [name, bytes] : after)
        if (before.count(name) == 0) changed.push_back(name + " (new)");
    return changed;
}

// An earlier version's entry with values of its own: the run changes one
// and adds every other, and an undo must take back each.
void WriteEarlierEntry() {
    // Removes what the preceding installation wrote, so that the entry holds just the two values
    // below. The result is not checked, because the key may not exist.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0);
    framework::UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, key.Receive(), nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayName", "Kelvo, earlier"));
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "Comments", "the earlier entry's own"));
}

// Whether the journal has recorded a step on path.
bool Recorded(const install::InstallJournal& journal, const std::string& path) {
    for (const std::string& line : journal.Steps()) {
        size_t at = 0;
        // Compares each field that ends in a tab. For a line of three fields the loop handles the
        // first two and leaves at on the start of the third, which the line after the loop
        // compares up to the end.
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            if (line.compare(at, tab - at, path) == 0) return true;
        if (line.compare(at, std::string::npos, path) == 0) return true;
    }
    return false;
}

// The user's cancel, given while the run waits at a chosen step: the run
// stops there as cancelled, shows nothing, and the journal's undo leaves the
// earlier installation exactly as it was (files, folders, the entry).
TEST_F(InstallRun, ACancelAtAChosenStepIsUndoneExactly) {
    // The big file keeps a worker busy while the run walks on.
    const char* const list = R"(<Path>
      <Dictionery src="\Obelin"/>
      <Dictionery src="\Obelin\Bin"/>
      <Dictionery src="\Obelin\Data"/>
      <File src="\Obelin\small.txt" type="DAT" id="301"/>
      <File src="\Obelin\Bin\big.dat" type="DAT" id="304"/>
      <File src="\Obelin\Bin\medium.dll" type="DLL" id="302"/>
      <File src="\Obelin\Data\empty.exe" type="EXE" id="303"/>
      <File src="\Obelin\Bin\same.manifest" type="MANIFEST" id="306"/>
    </Path>)";
    // The registry write is announced to beforeStep like the file steps, under this name in place
    // of a path.
    const std::string entry = std::string("HKLM\\") + install::kUninstallKey;
    const char* const files[] = {"\\Obelin\\small.txt", "\\Obelin\\Bin\\big.dat", "\\Obelin\\Bin\\medium.dll",
                                 "\\Obelin\\Data\\empty.exe", "\\Obelin\\Bin\\same.manifest"};
    struct Case {
        const char* name;
        std::string stopAt;    // below the directory, or the entry's key
        size_t filesDone;      // of files, written whole before the cancel
        bool whileBigIsWritten;  // else the cancel waits for no file
    } const cases[] = {
        {"the first step", "\\Obelin", 0, false},
        {"the first file", files[0], 0, false},
        {"a middle file", files[2], 2, false},
        {"a middle file while the big one is written", files[2], 1, true},
        {"the last file", files[4], 4, false},
        {"every file written, before the entry", entry, 5, false},
    };
    // A state the run's workers reach, waited for a minute at most.
    const auto waitFor = [](const std::string& path) {
        return testing_support::WaitUntil([&] { return Exists(path); });
    };
    // With one worker the files follow each other; with four, several may be in work when the
    // cancel comes. The outcome must be the same for both.
    for (const unsigned workers : {1u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            TempDir temp;
            RecordingReporter reporter;
            RunList(temp.path(), kList, reporter);  // the earlier installation
            // The earlier small.txt gets bytes that no payload has. An undo that merely left or
            // rewrote the installer's own version would otherwise look correct.
            WriteText(temp.path() + "\\Obelin\\small.txt", "the earlier version's own bytes");
            // This file is in no list, so neither the run nor the undo may touch it.
            WriteText(temp.path() + "\\Obelin\\notes.txt", "the user's");
            // The helper's own ASSERTs end only the helper; this wrapper makes a failure in there
            // end the test too.
            ASSERT_NO_FATAL_FAILURE(WriteEarlierEntry());
            // Taken before the journal begins, so anything the journal leaves behind below the
            // directory counts as a change as well.
            const auto before = MachineState(temp.path());
            // The earlier list has no Data folder while the new one does. The undo thus also has
            // to remove a folder the run created, not just restore files.
            ASSERT_FALSE(Exists(temp.path() + "\\Obelin\\Data"));

            auto journal = install::InstallJournal::Begin(temp.path());
            ASSERT_TRUE(journal);
            TiXmlDocument doc;
            LoadList(doc, list);
            const std::string stopAt = c.stopAt == entry ? entry : temp.path() + c.stopAt;
            // Atomic because the callback sets it while the worker threads of the run are active.
            std::atomic<bool> cancel{false};
            std::vector<std::string> seen;
            install::InstallControl control{journal.get(), &cancel, {}, workers};
            // The lambda refers to locals of this loop turn, which is fine because they live until
            // RunInstall has returned. It appends to seen without a lock and so relies on the
            // steps being announced one at a time.
            control.beforeStep = [&](const std::string& step) {
                seen.push_back(step);
                if (step != stopAt) return;
                // Nothing of this step is done yet; what came before is as the case says.
                EXPECT_FALSE(Recorded(*journal, step));
                // The walk over the list runs ahead of the workers that write the files, so being
                // at a step does not mean that earlier files are finished. For "a middle file"
                // this waits until small.txt and big.dat have their final names, and only then is
                // the cancel given.
                for (size_t i = 0; i < c.filesDone; ++i) {
                    EXPECT_TRUE(waitFor(temp.path() + files[i])) << files[i];
                }
                if (c.whileBigIsWritten) {
                    // The partial file shows that a worker has begun big.dat, so the cancel falls
                    // into the middle of a write instead of between two files.
                    EXPECT_TRUE(waitFor(temp.path() + files[1] + install::kPartialSuffix));
                }
                cancel = true;
            };
            const install::InstallResult result =
                install::RunInstall(temp.path(), {doc, GetModuleHandleA(nullptr)}, BuildSettings(), reporter, control);
            // Guards the call of back() below, which is undefined on an empty vector.
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back(), stopAt) << "the run went on past the cancel";
            EXPECT_EQ(result.failure, Failure::Cancelled) << result.failedPath;
            EXPECT_TRUE(reporter.shown.empty()) << "a cancel is no failure to show";
            // A worker that is busy with big.dat when the cancel comes may still finish it or give
            // it up, so the count can be 1 or 2 here. In the other cases nothing is in work and
            // the number is exact.
            if (c.whileBigIsWritten) {
                EXPECT_GE(result.filesWritten, c.filesDone);
            } else {
                EXPECT_EQ(result.filesWritten, c.filesDone);
            }
            if (c.stopAt == entry) {
                EXPECT_EQ(ReadBytes(temp.path() + files[1]), ReadBytes(SamplePath("big.dat")));
                // The earlier entry holds DisplayName and Comments but no DisplayIcon, so finding
                // that value now could only mean that the run had begun to write its own entry.
                EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon"))
                    << "the entry was written after the cancel";
            }
            EXPECT_TRUE(journal->RollBack());
            // The big file, the Data folder and the new bytes of small.txt must all be gone again,
            // with notes.txt and both registry values as they were.
            EXPECT_EQ(Changed(before, MachineState(temp.path())), std::vector<std::string>{});
            EXPECT_FALSE(Exists(journal->BackupFolder()));
        }
    }
}

// Nothing cancelled: the journal's owner may still undo a finished run (a
// later step of the install failed), the entry's values included.
TEST_F(InstallRun, AFinishedRunIsUndoneExactly) {
    for (const unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        TempDir temp;
        RecordingReporter reporter;
        RunList(temp.path(), kList, reporter);
        WriteText(temp.path() + "\\Obelin\\small.txt", "the earlier version's own bytes");
        ASSERT_NO_FATAL_FAILURE(WriteEarlierEntry());
        const auto before = MachineState(temp.path());
        auto journal = install::InstallJournal::Begin(temp.path());
        ASSERT_TRUE(journal);
        TiXmlDocument doc;
        LoadList(doc, kList);
        // The null pointer stands in for the cancel flag and the empty braces for beforeStep, so
        // this run goes through without a stop and the undo starts from a complete installation.
        const install::InstallResult result = install::RunInstall(
            temp.path(), {doc, GetModuleHandleA(nullptr)}, BuildSettings(), reporter, {journal.get(), nullptr, {}, workers});
        EXPECT_EQ(result.failure, Failure::None) << result.failedPath;
        // Makes sure the earlier entry was really overwritten. Without this, the comparison after
        // the undo could pass because nothing had changed.
        ExpectUninstallEntryFor(temp.path());
        EXPECT_TRUE(journal->RollBack());
        EXPECT_EQ(Changed(before, MachineState(temp.path())), std::vector<std::string>{});
        EXPECT_FALSE(Exists(journal->BackupFolder()));
    }
}

// Files are decoded by several workers at once: one that fails its check
// stops the others, is shown once, and the undo leaves the earlier
// installation exactly as it was, whichever worker got which file.
TEST_F(InstallRun, AFileThatFailsItsCheckStopsEveryWorkerAndIsUndone) {
    // The payload 305 is the one that fails its check. The large payload stands before and behind
    // it, so with several workers others are likely still writing when the failure is found. None
    // of the other payloads is bad, which is why the failed path is the same for each number of
    // workers.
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
        // The same reporter also served the earlier installation, so this count of one covers both
        // runs: the first must have shown nothing.
        ASSERT_EQ(reporter.shown.size(), 1u) << workers << " workers: the failure is shown once";
        EXPECT_EQ(reporter.shown[0].first, install::texts::kInstallerDamaged);
        journal->RollBack();
        // The whole state is compared here, so files other workers had finished or begun must be
        // gone as well, and small.txt must hold its earlier bytes whether or not it was already
        // replaced.
        EXPECT_EQ(MachineState(temp.path()), before) << workers << " workers";
    }
}

// A list that names one file twice ends with the later payload under that
// name, however many workers there are: no two write one name at once.
TEST_F(InstallRun, AFileNamedTwiceIsWrittenInListOrder) {
    // Windows compares file names without case, so twice.dat and TWICE.dat are one file. The large
    // payload comes first and the small one last: if both were written at the same time, the small
    // one would tend to finish first and the large one would end up under the name.
    const char* const list = R"(<Path><Dictionery src="\Obelin"/>
        <File src="\Obelin\twice.dat" type="DAT" id="304"/>
        <File src="\Obelin\other.dll" type="DLL" id="302"/>
        <File src="\Obelin\TWICE.dat" type="DAT" id="301"/></Path>)";
    for (const bool journaled : {false, true}) {
        TempDir temp;
        RecordingReporter reporter;
        // Without a journal the pointer is null, and journal.get() then passes null to the run,
        // which is the way to ask for a run that records nothing.
        auto journal = journaled ? install::InstallJournal::Begin(temp.path()) : nullptr;
        TiXmlDocument doc;
        LoadList(doc, list);
        const install::InstallResult result = install::RunInstall(
            temp.path(), {doc, GetModuleHandleA(nullptr)}, BuildSettings(), reporter, {journal.get(), nullptr, {}, 4});
        EXPECT_TRUE(result.Succeeded()) << journaled << ": " << result.failedPath;
        EXPECT_TRUE(reporter.shown.empty()) << journaled;
        EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\twice.dat"), ReadBytes(SamplePath("small.txt"))) << journaled;
        EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\other.dll"), ReadBytes(SamplePath("medium.dll"))) << journaled;
        // The installation is meant to stay, so the journal is closed with Commit and not rolled
        // back.
        if (journal) journal->Commit();
    }
}

// A list without a usable element is no failure: nothing is shown and no file or folder appears,
// yet the run still reaches its end and writes the uninstall entry.
TEST_F(InstallRun, UnknownAndIncompleteElementsChangeNothing) {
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
        // The install directory is one level below the temporary one, so "\..\escaped" would land
        // in outer. Listing outer therefore catches a path that climbed out, which a listing of
        // the install directory alone would miss.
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

TEST_F(InstallRun, TooLongDirectoryIsRefusedAndNothingIsWritten) {
    TempDir temp;
    // 259 characters of directory leave no room for "\Obelin".
    const std::string dir = temp.path() + "\\" + std::string(258 - temp.path().size(), 'x');
    ASSERT_EQ(dir.size(), 259u);
    // Other tests in this file write the entry, so it is removed first; otherwise the check at the
    // end could find a value that this run did not write.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0);
    RecordingReporter reporter;
    install::InstallResult result;
    RunList(dir, kList, reporter, &result);
    EXPECT_EQ(result.failure, Failure::PathTooLong);
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].first, install::texts::kPathTooLong);
    // The directory itself must be missing too: the length is refused before any folder is
    // created.
    EXPECT_TRUE(ListTree(temp.path()).empty());
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kUninstallKey, "DisplayIcon"));
}

TEST_F(InstallRun, WorkerRunsTheOwnListIntoItsDirectoryAndSetsInstallDone) {
    TempDir temp;
    auto reporter = std::make_shared<RecordingReporter>();
    // The job is shared with the worker thread, which reads dir and reporter from it and leaves
    // its result there. Both fields have to be set before StartInstallWorker is called.
    auto job = std::make_shared<install::InstallJob>();
    job->dir = temp.path() + "\\";
    job->reporter = reporter;
    install::installDone.store(false);  // set once per process; each test starts afresh
    framework::UniqueHandle thread = install::StartInstallWorker(job);
    ASSERT_TRUE(thread);
    // The time limit turns a hanging worker into a failed test. The result and the reporter are
    // read only after this wait, since the worker may write to them until its thread has ended.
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

TEST_F(InstallRun, WorkerRefusesAnOverlongDirectory) {
    auto reporter = std::make_shared<RecordingReporter>();
    auto job = std::make_shared<install::InstallJob>();
    // At 300 characters the directory exceeds the limit on its own, before any path from the list
    // is added.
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
    // The flag says that the worker is finished, not that it succeeded. It has to be set after a
    // refusal as well, or code waiting for it would never go on; the outcome is in job->result.
    EXPECT_TRUE(install::installDone.load(std::memory_order_acquire));
}

// The worker may outlive whoever started it: the job stays alive with it.
TEST_F(InstallRun, WorkerKeepsItsJobWhenTheStarterLetsGo) {
    TempDir temp;
    // A weak pointer observes the job without keeping it alive, so it can tell when the last owner
    // has let go.
    std::weak_ptr<install::InstallJob> watch;
    framework::UniqueHandle thread;
    {
        auto job = std::make_shared<install::InstallJob>();
        job->dir = temp.path();
        job->reporter = std::make_shared<RecordingReporter>();
        watch = job;
        install::installDone.store(false);
        // Moving the pointer gives up the starter's share, so from here on the job lives only as
        // long as the worker's side holds it. The thread handle is declared outside the block
        // because it is still needed for the wait.
        thread = install::StartInstallWorker(std::move(job));
    }
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    // Once the thread has ended, its share must be released too; a job still alive here would be a
    // leak. The file check below shows that the worker had a valid job up to the end.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ReadBytes(temp.path() + "\\Obelin\\Bin\\big.dat"), ReadBytes(SamplePath("big.dat")));
}

}  // namespace
