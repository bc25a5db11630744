// The install preflight against the real registry, files and processes of
// the test prefix. Message boxes are answered by a hook, which also records
// what they said.
#include <gtest/gtest.h>

#include <windows.h>

#include <tinyxml.h>

#include <string>
#include <vector>

#include "Controls.h"
#include "DllSearch.h"
#include "Handles.h"
#include "InstallPreflight.h"
#include "InstallTestSupport.h"
#include "ResourceIds.h"
#include "SetupTexts.h"
#include "TestFiles.h"
#include "UninstallRegistration.h"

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

// Every box the preflight shows, and the button that answers it.
struct Boxes {
    int answer = IDOK;
    std::vector<std::string> texts;
};
thread_local Boxes* boxes = nullptr;
thread_local HHOOK hook = nullptr;

LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && boxes) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char cls[32] = {}, text[512] = {};
        GetClassNameA(box, cls, sizeof cls);
        if (std::string(cls) == "#32770") {
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text
            boxes->texts.push_back(text);
            PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(boxes->answer), 0);
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

// A window for the path field and one that takes the posted messages.
class Wizard {
public:
    Wizard() {
        // The preflight moves the current directory; the test's folders must stay removable.
        GetCurrentDirectoryA(sizeof cwd_, cwd_);
        framework::LoadSystemDll("riched20.dll");
        main_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        CreateWindowExA(0, "RichEdit20A", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 300, 20, main_,
                        reinterpret_cast<HMENU>(IDC_INSTALL_PATH), nullptr, nullptr);
        field_.Bind(main_, IDC_INSTALL_PATH);
        list_.Parse(kList);
        hook = SetWindowsHookExA(WH_CBT, AnswerBoxes, nullptr, GetCurrentThreadId());
    }
    ~Wizard() {
        UnhookWindowsHookEx(hook);
        DestroyWindow(main_);
        SetCurrentDirectoryA(cwd_);
    }
    app::PreflightOutcome Install(const std::string& path, Boxes& shown) {
        field_.SetText(path);
        boxes = &shown;
        const app::PreflightOutcome outcome = app::RunInstallPreflight(main_, main_, field_, list_);
        boxes = nullptr;
        return outcome;
    }
    // The wizard messages posted to the main window, in order.
    std::vector<UINT> Posted() {
        std::vector<UINT> ids;
        MSG msg;
        while (PeekMessageA(&msg, main_, 0, 0, PM_REMOVE))
            if (msg.message == WM_CLOSE || msg.message == WM_START_INSTALL) ids.push_back(msg.message);
        return ids;
    }
    std::string Field() const { return field_.Text(); }

private:
    char cwd_[MAX_PATH] = {};
    HWND main_;
    framework::RichEdit field_;
    TiXmlDocument list_;
};

void SetUninstallString(const std::string& value, DWORD type = REG_SZ) {
    framework::UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key.Get(), "UninstallString", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void NoEarlierInstallation() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, install::kUninstallKey); }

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

TEST(Preflight, WithoutEarlierInstallationCreatesTheFoldersEmptiesBinAndStarts) {
    NoEarlierInstallation();
    TempDir temp;
    const std::string dir = temp.path() + "\\new\\deeper";
    CreateDirectoryA((temp.path() + "\\new").c_str(), nullptr);
    // A Bin left over from elsewhere is emptied, its folders kept.
    Wizard wizard;
    Boxes shown;
    EXPECT_EQ(wizard.Install(dir, shown), app::PreflightOutcome::Started);
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(wizard.Posted(), std::vector<UINT>{WM_START_INSTALL});
    EXPECT_EQ(GetFileAttributesA(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(wizard.Field(), dir);

    MakeEarlier(dir);
    EXPECT_EQ(wizard.Install(dir, shown), app::PreflightOutcome::Started);
    EXPECT_TRUE(ListTree(dir + "\\Obelin\\Bin").empty());
    EXPECT_TRUE(Exists(dir + "\\Obelin\\Tarnix.exe")) << "only Bin is emptied without an earlier installation";
}

TEST(Preflight, DoubtfulUninstallCommandsAreNoEarlierInstallation) {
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
    };
    for (const Case& c : cases) {
        NoEarlierInstallation();
        SetUninstallString(c.value, c.type);
        Wizard wizard;
        Boxes shown;
        const std::string dir = temp.path() + "\\fresh";
        EXPECT_EQ(wizard.Install(dir, shown), app::PreflightOutcome::Started) << c.name;
        EXPECT_TRUE(shown.texts.empty()) << c.name << ": nothing is asked";
        EXPECT_EQ(wizard.Field(), dir) << c.name;
        EXPECT_EQ(ListTree(victim), before) << c.name << ": nothing outside the new directory is touched";
    }
    NoEarlierInstallation();
}

TEST(Preflight, EarlierInstallationIsReplacedWhereItIsOnYes) {
    TempDir temp;
    const std::string earlier = temp.path() + "\\old";
    MakeEarlier(earlier);
    SetUninstallString(earlier + "\\Obelin\\uninstall.exe");
    Wizard wizard;
    Boxes shown;
    shown.answer = IDYES;
    EXPECT_EQ(wizard.Install("D:\\Obelin", shown), app::PreflightOutcome::Started);
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], app::texts::kOverwriteQuestion);
    EXPECT_EQ(wizard.Posted(), std::vector<UINT>{WM_START_INSTALL});
    EXPECT_EQ(wizard.Field(), earlier) << "the install goes where the earlier one is";
    // The listed files and the listed folders' contents go; the product
    // folder is not emptied whole.
    EXPECT_EQ(ListTree(earlier), (std::vector<std::string>{"Obelin", "Obelin\\Bin", "Obelin\\notes.txt"}));
    NoEarlierInstallation();
}

TEST(Preflight, DeclinedOrRunningProductQuitsAndChangesNothing) {
    TempDir temp;
    const std::string earlier = temp.path() + "\\old";
    MakeEarlier(earlier);
    const std::vector<std::string> before = ListTree(earlier);
    SetUninstallString(earlier + "\\Obelin\\uninstall.exe");

    // A program named exactly Tarnix.exe, and one whose name differs in case.
    const std::string tarnix = std::string(KELVO_PRODUCT_STAGE) + "/Obelin/Tarnix.exe";
    const std::string running = temp.path() + "\\Tarnix.exe";
    ASSERT_TRUE(CopyFileA(WinePath(tarnix).c_str(), running.c_str(), FALSE));

    struct Case {
        const char* name;
        int answer;
        bool runProduct;
        const char* lastBox;
    } const cases[] = {
        {"declined", IDNO, false, app::texts::kOverwriteQuestion},
        {"product running", IDYES, true, app::texts::kProductRunning},
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION process{};
        if (c.runProduct) {
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
            std::string command = "\"" + running + "\"";
            ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &process));
            WaitForInputIdle(process.hProcess, 10000);
        }
        Wizard wizard;
        Boxes shown;
        shown.answer = c.answer;
        EXPECT_EQ(wizard.Install("D:\\Obelin", shown), app::PreflightOutcome::Quit) << c.name;
        ASSERT_FALSE(shown.texts.empty()) << c.name;
        EXPECT_EQ(shown.texts.back(), c.lastBox) << c.name;
        EXPECT_EQ(wizard.Posted(), std::vector<UINT>{WM_CLOSE}) << c.name;
        EXPECT_EQ(ListTree(earlier), before) << c.name;
        EXPECT_EQ(wizard.Field(), "D:\\Obelin") << c.name;
        if (c.runProduct) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    NoEarlierInstallation();
}

TEST(Preflight, UnusableDirectoriesKeepTheOptionsPage) {
    NoEarlierInstallation();
    struct Case {
        const char* name;
        std::string path;
        const char* box;
    } const cases[] = {
        {"missing drive", "Q:\\Obelin", app::texts::kPathMissing},
        {"empty", "", app::texts::kPathMissing},
        {"longer than 259 characters", "D:\\" + std::string(257, 'p'), app::texts::kPathTooLong},
    };
    for (const Case& c : cases) {
        Wizard wizard;
        Boxes shown;
        EXPECT_EQ(wizard.Install(c.path, shown), app::PreflightOutcome::Stayed) << c.name;
        ASSERT_EQ(shown.texts.size(), 1u) << c.name;
        EXPECT_EQ(shown.texts[0], c.box) << c.name;
        EXPECT_TRUE(wizard.Posted().empty()) << c.name;
        EXPECT_EQ(wizard.Field(), c.path) << c.name;
    }
    EXPECT_EQ(GetFileAttributesA(("D:\\" + std::string(257, 'p')).substr(0, 200).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a refused path makes no folder";
}

}  // namespace
