// The install preflight against the real registry, files and processes of
// the test prefix; what it asks and tells is recorded and answered here.
#include <gtest/gtest.h>

#include <windows.h>

#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Handles.h"
#include "InstallPreflight.h"
#include "InstallTestSupport.h"
#include "InstallTraces.h"
#include "ResourceIds.h"
#include "SetupTexts.h"
#include "SymbolicLinks.h"
#include "TestFiles.h"
#include "journal/InstallJournal.h"
#include "registration/UninstallRegistration.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

const char* const kList = R"(<?xml version="1.0" encoding="gb2312"?>
<Path>
  <Dictionery src="\Obelin"/>
  <Dictionery src="\Obelin\Bin"/>
  <File src="\Obelin\Tarnix.exe" type="EXE" id="201"/>
  <File src="\Obelin\Bin\kcore.dll" type="DLL" id="202"/>
</Path>)";

// What the preflight asks and tells, and the answer it gets.
struct Boxes : app::PreflightQuestions {
    bool overwrite = false;
    std::vector<std::string> texts;
    bool ConfirmOverwrite() override {
        texts.push_back(app::texts::kOverwriteQuestion);
        return overwrite;
    }
    void Tell(const char* text) override { texts.push_back(text); }
};

class Wizard {
public:
    // The preflight moves the current directory; the test's folders must stay removable.
    Wizard() { GetCurrentDirectoryA(sizeof cwd_, cwd_); }
    // Nothing stays pending in the prefix for the tests after this one.
    ~Wizard() {
        for (const auto& journal : begun_) journal->RollBack();
        SetCurrentDirectoryA(cwd_);
    }
    app::PreflightResult Install(const std::string& path, Boxes& shown,
                                 const std::function<void()>& afterJudging = {}) {
        TiXmlDocument list;
        list.Parse(kList);
        app::PreflightResult result = app::RunInstallPreflight(path, shown, list, afterJudging);
        if (result.journal) begun_.push_back(result.journal);
        return result;
    }

private:
    char cwd_[MAX_PATH] = {};
    std::vector<std::shared_ptr<install::InstallJournal>> begun_;
};

// Each test finds the prefix without our traces and leaves it so.
class Preflight : public testing::Test {
    testing_support::PrefixLeftAsFound prefix_;
};

void SetUninstallString(const std::string& value, DWORD type = REG_SZ) {
    framework::UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key.Get(), "UninstallString", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void NoEarlierInstallation() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, KEY_WOW64_32KEY, 0); }

// An earlier installation below dir: two listed files, one file the list
// does not name, and a file in Bin.
void MakeEarlier(const std::string& dir) {
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\Obelin").c_str(), nullptr);
    CreateDirectoryA((dir + "\\Obelin\\Bin").c_str(), nullptr);
    WriteText(dir + "\\Obelin\\Tarnix.exe", "old program");
    WriteText(dir + "\\Obelin\\Bin\\kcore.dll", "old library");
    WriteText(dir + "\\Obelin\\Bin\\plugin.dll", "old plug-in");
    WriteText(dir + "\\Obelin\\notes.txt", "the user's");
}

TEST_F(Preflight, WithoutEarlierInstallationCreatesTheFoldersEmptiesBinAndStarts) {
    TempDir temp;
    const std::string dir = temp.path() + "\\new\\deeper";
    CreateDirectoryA((temp.path() + "\\new").c_str(), nullptr);
    // A Bin left over from elsewhere is emptied, its folders kept.
    Wizard wizard;
    Boxes shown;
    const app::PreflightResult result = wizard.Install(dir, shown);
    EXPECT_TRUE(result.Ready());
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(GetFileAttributesA(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(result.dir, dir);

    MakeEarlier(dir);
    EXPECT_TRUE(wizard.Install(dir, shown).Ready());
    EXPECT_TRUE(ListTree(dir + "\\Obelin\\Bin").empty());
    EXPECT_TRUE(Exists(dir + "\\Obelin\\Tarnix.exe")) << "only Bin is emptied without an earlier installation";
}

// Someone who sees the backup folder appear makes a folder the install is
// about to make: the install stops (3), its journal is undone, and nothing
// goes into the folder that is now theirs.
TEST_F(Preflight, AFolderMadeByAnotherAfterTheCheckStopsTheInstall) {
    struct Case {
        const char* what;
        std::string racedFolder;  // below the temporary folder
        bool link;                // a link to a folder of theirs instead
    };
    const Case cases[] = {
        {"the install directory's parent", "\\new", false},
        {"the install directory", "\\new\\deeper", false},
        {"the product folder", "\\new\\deeper\\Obelin", false},
        {"a link where the product folder goes", "\\new\\deeper\\Obelin", true},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const std::string dir = temp.path() + "\\new\\deeper";
        const std::string raced = temp.path() + c.racedFolder;
        const std::string theirs = temp.path() + "\\theirs";
        CreateDirectoryA(theirs.c_str(), nullptr);
        // Everything above the raced folder is there at the check.
        for (std::string above = temp.path() + "\\new"; above.size() < raced.size();
             above = raced.substr(0, raced.find('\\', above.size() + 1)))
            CreateDirectoryA(above.c_str(), nullptr);
        bool madeByThem = false;
        Wizard wizard;
        Boxes shown;
        const app::PreflightResult result = wizard.Install(dir, shown, [&] {
            madeByThem = c.link ? testing_support::MakeSymbolicLink(raced, theirs, true)
                                : CreateDirectoryA(raced.c_str(), nullptr) != FALSE;
        });
        ASSERT_TRUE(madeByThem) << c.what;
        EXPECT_EQ(result.stop, app::PreflightStop::UntrustedFolder) << c.what;
        EXPECT_EQ(shown.texts, std::vector<std::string>{app::texts::kPathNotTrusted}) << c.what;
        EXPECT_FALSE(result.journal) << c.what;
        EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, install::kJournalKey, install::kJournalValue))
            << c.what << ": the journal was undone";
        EXPECT_TRUE(ListTree(c.link ? theirs : raced).empty()) << c.what << ": something went into their folder";
        if (c.link) testing_support::RemoveSymbolicLink(raced, true);
    }
}

TEST_F(Preflight, DoubtfulUninstallCommandsAreNoEarlierInstallation) {
    TempDir temp;
    const std::string victim = temp.path() + "\\victim";
    MakeEarlier(victim);
    const std::vector<std::string> before = ListTree(victim);
    struct Case {
        const char* name;
        std::string value;
        DWORD type;
    } const cases[] = {
        {"no product folder", victim + "\\uninstall.exe", REG_SZ},
        {"longer than 259 characters", victim + "\\" + std::string(260, 'x') + "\\Obelin\\uninstall.exe", REG_SZ},
        {"not a string", victim + "\\Obelin\\uninstall.exe", REG_BINARY},
        {"a command with arguments", "\"" + victim + "\\Obelin\\uninstall.exe\" /S", REG_SZ},
        {"an unterminated quote", "\"" + victim + "\\Obelin\\uninstall.exe", REG_SZ},
        {"stale: on a drive that is gone", "\"Q:\\Old\\Obelin\\uninstall.exe\"", REG_SZ},
    };
    for (const Case& c : cases) {
        NoEarlierInstallation();
        SetUninstallString(c.value, c.type);
        Wizard wizard;
        Boxes shown;
        const std::string dir = temp.path() + "\\fresh";
        const app::PreflightResult result = wizard.Install(dir, shown);
        EXPECT_TRUE(result.Ready()) << c.name;
        EXPECT_TRUE(shown.texts.empty()) << c.name << ": nothing is asked";
        EXPECT_EQ(result.dir, dir) << c.name;
        EXPECT_EQ(ListTree(victim), before) << c.name << ": nothing outside the new directory is touched";
    }
}

// The entry an earlier version wrote names the uninstaller bare; this one
// quotes it. Either leads to the earlier installation.
TEST_F(Preflight, EarlierInstallationIsReplacedWhereItIsOnYes) {
    for (const bool quoted : {false, true}) {
        SCOPED_TRACE(quoted ? "quoted" : "bare");
        TempDir temp;
        const std::string earlier = temp.path() + "\\old apps";
        MakeEarlier(earlier);
        const std::string uninstaller = earlier + "\\Obelin\\uninstall.exe";
        SetUninstallString(quoted ? "\"" + uninstaller + "\"" : uninstaller);
        Wizard wizard;
        Boxes shown;
        shown.overwrite = true;
        const app::PreflightResult result = wizard.Install("D:\\Obelin", shown);
        EXPECT_TRUE(result.Ready());
        ASSERT_EQ(shown.texts.size(), 1u);
        EXPECT_EQ(shown.texts[0], app::texts::kOverwriteQuestion);
        EXPECT_EQ(result.dir, earlier) << "the install goes where the earlier one is";
        // The listed files and the listed folders' contents go; the product
        // folder is not emptied whole.
        EXPECT_EQ(ListTree(earlier), (std::vector<std::string>{"Obelin", "Obelin\\Bin", "Obelin\\notes.txt"}));
        if (result.journal) result.journal->Commit();  // the next round starts clean
        NoEarlierInstallation();
    }
}

TEST_F(Preflight, DeclinedOrRunningProductQuitsAndChangesNothing) {
    TempDir temp;
    const std::string earlier = temp.path() + "\\old";
    MakeEarlier(earlier);
    const std::vector<std::string> before = ListTree(earlier);
    SetUninstallString(earlier + "\\Obelin\\uninstall.exe");

    // A program named exactly Tarnix.exe, and one whose name differs in case:
    // Windows' file names ignore case, and so does the check.
    const std::string tarnix = std::string(KELVO_PRODUCT_STAGE) + "/Obelin/Tarnix.exe";
    for (const char* name : {"\\Tarnix.exe", "\\caps\\TARNIX.EXE"}) {
        CreateDirectoryA((temp.path() + "\\caps").c_str(), nullptr);
        ASSERT_TRUE(CopyFileA(WinePath(tarnix).c_str(), (temp.path() + name).c_str(), FALSE)) << name;
    }

    struct Case {
        const char* name;
        bool overwrite;
        bool runProduct;
        const char* lastBox;
        app::PreflightStop stop;
        const char* program;
    } const cases[] = {
        {"declined", false, false, app::texts::kOverwriteQuestion, app::PreflightStop::Declined, ""},
        {"product running", true, true, app::texts::kProductRunning, app::PreflightStop::ProductRunning,
         "\\Tarnix.exe"},
        {"product running, named in capitals", true, true, app::texts::kProductRunning,
         app::PreflightStop::ProductRunning, "\\caps\\TARNIX.EXE"},
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION process{};
        if (c.runProduct) {
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
            std::string command = "\"" + temp.path() + c.program + "\"";
            ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &process));
            WaitForInputIdle(process.hProcess, 10000);
        }
        Wizard wizard;
        Boxes shown;
        shown.overwrite = c.overwrite;
        const app::PreflightResult result = wizard.Install("D:\\Obelin", shown);
        EXPECT_EQ(result.stop, c.stop) << c.name;
        EXPECT_TRUE(result.Quits()) << c.name;
        ASSERT_FALSE(shown.texts.empty()) << c.name;
        EXPECT_EQ(shown.texts.back(), c.lastBox) << c.name;
        EXPECT_EQ(ListTree(earlier), before) << c.name;
        if (c.runProduct) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
}

TEST_F(Preflight, UnusableDirectoriesKeepTheOptionsPage) {
    TempDir temp;
    const std::string notes = temp.path() + "\\notes.txt";
    WriteText(notes, "the user's notes");
    struct Case {
        const char* name;
        std::string path;
        const char* box;
        app::PreflightStop stop;
    } const cases[] = {
        {"missing drive", "Q:\\Obelin", app::texts::kPathMissing, app::PreflightStop::DirectoryMissing},
        {"empty", "", app::texts::kPathMissing, app::PreflightStop::DirectoryMissing},
        {"longer than 259 characters", "D:\\" + std::string(257, 'p'), app::texts::kPathTooLong,
         app::PreflightStop::PathTooLong},
        {"a file", notes, app::texts::kPathIsFile, app::PreflightStop::BadDirectory},
    };
    for (const Case& c : cases) {
        Wizard wizard;
        Boxes shown;
        const app::PreflightResult result = wizard.Install(c.path, shown);
        EXPECT_EQ(result.stop, c.stop) << c.name;
        EXPECT_FALSE(result.Ready() || result.Quits()) << c.name << ": the options page stays";
        ASSERT_EQ(shown.texts.size(), 1u) << c.name;
        EXPECT_EQ(shown.texts[0], c.box) << c.name;
    }
    EXPECT_EQ(GetFileAttributesA(("D:\\" + std::string(257, 'p')).substr(0, 200).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a refused path makes no folder";
    const std::string kept = "the user's notes";
    EXPECT_EQ(ReadBytes(notes), std::vector<unsigned char>(kept.begin(), kept.end())) << "the file is kept";
}

// Drives of the prefix whose roots and folders Wine makes up rights for
// from their Unix modes (make_open_folders.cmake): R:'s root lets everyone
// delete and rename what is in it; S:'s is its owner's alone.
const std::string kOpenRoot = std::string(KELVO_OPEN_FOLDERS) + "/open-root";
const std::string kClosedRoot = std::string(KELVO_OPEN_FOLDERS) + "/closed-root";

TEST_F(Preflight, ARootThatLetsOthersTakeItsFoldersIsRefused) {
    for (const char* dir : {"R:\\", "R:\\Apps", "R:\\Apps\\Kelvo"}) {
        Wizard wizard;
        Boxes shown;
        const app::PreflightResult result = wizard.Install(dir, shown);
        EXPECT_EQ(result.stop, app::PreflightStop::UntrustedFolder) << dir;
        EXPECT_FALSE(result.journal) << dir << ": nothing is begun";
        ASSERT_EQ(shown.texts.size(), 1u) << dir;
        EXPECT_EQ(shown.texts[0], app::texts::kRootNotTrusted) << dir;
    }
    EXPECT_TRUE(ListTree(WinePath(kOpenRoot)).empty()) << "nothing is made on that drive";
}

// An earlier product folder's listed folders are judged like the folders
// above them: a Bin anyone may change is as bad as a product folder anyone
// may change.
TEST_F(Preflight, ListedFoldersOfAnExistingProductFolderAreJudged) {
    const std::vector<std::string> before = ListTree(WinePath(kClosedRoot));
    const struct {
        const char* name;
        const char* dir;
        app::PreflightStop stop;
    } cases[] = {
        {"its Bin is anyone's", "S:\\listed", app::PreflightStop::UntrustedFolder},
        {"the product folder is anyone's", "S:\\product", app::PreflightStop::UntrustedFolder},
        {"nobody else may change them", "S:\\kept", app::PreflightStop::None},
    };
    for (const auto& c : cases) {
        Wizard wizard;
        Boxes shown;
        const app::PreflightResult result = wizard.Install(c.dir, shown);
        EXPECT_EQ(result.stop, c.stop) << c.name;
        if (c.stop == app::PreflightStop::None) {
            EXPECT_TRUE(shown.texts.empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(result.journal) << c.name;
        ASSERT_EQ(shown.texts.size(), 1u) << c.name;
        EXPECT_EQ(shown.texts[0], app::texts::kPathNotTrusted) << c.name;
        EXPECT_EQ(ListTree(WinePath(kClosedRoot)), before) << c.name << ": nothing is touched";
    }
}

}  // namespace
