// A setup executable whose own resources are damaged says so in one box and
// ends with exit code 4: no crash, no blank or half-drawn wizard.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ExitCodes.h"
#include "Handles.h"
#include "InstallTestSupport.h"
#include "InstallTraces.h"
#include "ResourceIds.h"
#include "SetupTexts.h"
#include "TestFiles.h"
#include "Text.h"

namespace {

using testing_support::TempDir;

// One resource to overwrite, found by type and id; the name only labels failure messages.
struct Damage {
    const char* name;
    const char* type;
    int id;
    std::string bytes;
};

// The last parameter carries a WORD pointer. Returning FALSE ends the enumeration, so the first
// language is the one kept.
BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

// Replaces one resource of the copy. (Wine's resource updater does not
// remove resources, so a broken one stands for a missing one too: both end
// in the same lookup failing.)
void Apply(const std::string& exe, const Damage& d) {
    // Stays 0xFFFF when the enumeration finds nothing. The update below needs the resource's own
    // language, since another one would add a second resource beside the original instead of
    // replacing it.
    WORD language = 0xFFFF;
    HMODULE data = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(data);
    EnumResourceLanguagesA(data, d.type, MAKEINTRESOURCEA(d.id), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    // The file must not stay mapped while the update rewrites it.
    FreeLibrary(data);
    ASSERT_NE(language, 0xFFFF) << d.name << ": the setup has no such resource";
    HANDLE update = BeginUpdateResourceA(exe.c_str(), FALSE);
    ASSERT_TRUE(update);
    ASSERT_TRUE(UpdateResourceA(update, d.type, MAKEINTRESOURCEA(d.id), language, const_cast<char*>(d.bytes.data()),
                                static_cast<DWORD>(d.bytes.size())));
    // FALSE writes the change; TRUE would discard it.
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

    // The copy carries the damage.
    data = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(data);
    HRSRC found = FindResourceA(data, MAKEINTRESOURCEA(d.id), d.type);
    // A resource that is not found counts as size 0, which none of the cases has, so the
    // comparison fails for it too.
    const DWORD size = found ? SizeofResource(data, found) : 0;
    FreeLibrary(data);
    EXPECT_EQ(size, d.bytes.size()) << d.name;
}

// The process id goes in and the windows come out, both through the single parameter of
// EnumWindows.
struct Seen {
    DWORD process;
    std::vector<HWND> visible;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
    auto* seen = reinterpret_cast<Seen*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == seen->process && IsWindowVisible(hwnd)) seen->visible.push_back(hwnd);
    // TRUE keeps the enumeration going, so a second window of the setup is seen as well.
    return TRUE;
}

std::string BoxText(HWND box) {
    // A window without such a control gives an empty string, which the waiting loop takes as not
    // yet the box.
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    return framework::Utf8(text);
}

TEST(DamagedSetup, SaysSoAndEndsWithExitCodeFour) {
    const testing_support::PrefixLeftAsFound prefix;
    // Eight bytes of PNG signature and nothing else.
    const std::string cutPng("\x89PNG\r\n\x1a\n", 8);
    const Damage damages[] = {
        {"layout that does not parse", "XML", IDR_SKIN_LAYOUT, "<window"},
        {"image registry that does not parse", "XML", IDR_IMAGE_REGISTRY, "<MyImage><image"},
        {"cut progress bar picture", "PNG", IDP_BAR_BACKGROUND, cutPng},
        {"skin picture that is no PNG", "PNG", 152, "not a picture"},
        {"slideshow picture that is no PNG", "PNG", IDP_SLIDE_FIRST + 2, std::string(64, '\0')},
        {"release settings without an address", "RELEASE", IDR_RELEASE_SETTINGS, "version=1.0.0\n"},
    };
    for (const Damage& d : damages) {
        // Each case damages a fresh copy, so the damages do not add up.
        TempDir temp;
        const std::string exe = temp.path() + "\\kelvo_setup.exe";
        ASSERT_TRUE(CopyFileA(install_test::WinePath(KELVO_SETUP_EXE).c_str(), exe.c_str(), FALSE));
        Apply(exe, d);

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // CreateProcess wants a writable command line, and the quotes keep a path with spaces in
        // one piece.
        std::string command = "\"" + exe + "\"";
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, temp.path().c_str(),
                                   &startup, &info))
            << d.name;
        framework::UniqueHandle process(info.hProcess), thread(info.hThread);

        // Wait for the box: the only window the damaged setup shows.
        Seen seen{info.dwProcessId, {}};
        // Up to 3000 rounds of 10 ms give the box about 30 seconds; a setup that ends without one
        // leaves the loop early and fails the count below.
        for (int i = 0; i < 3000 && seen.visible.empty(); ++i) {
            if (WaitForSingleObject(process.Get(), 10) == WAIT_OBJECT_0) break;
            seen.visible.clear();
            EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&seen));
            for (HWND w : seen.visible)
                if (BoxText(w).empty()) seen.visible.clear();  // not yet the box
        }
        // A setup still running reports STILL_ACTIVE, which the failure message shows as none yet.
        DWORD early = STILL_ACTIVE;
        GetExitCodeProcess(process.Get(), &early);
        ASSERT_EQ(seen.visible.size(), 1u) << d.name << ": one box and nothing else (exit code "
                                           << (early == STILL_ACTIVE ? std::string("none yet") : std::to_string(early))
                                           << ")";
        EXPECT_EQ(BoxText(seen.visible[0]), app::texts::kDamaged) << d.name;
        // Answers the box as its OK button would. Posting does not wait for the other process, so
        // the wait below sets the limit of 30 seconds.
        PostMessageA(seen.visible[0], WM_COMMAND, IDOK, 0);

        ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0) << d.name;
        DWORD code = 0;
        GetExitCodeProcess(process.Get(), &code);
        EXPECT_EQ(code, static_cast<DWORD>(app::kExitDamaged)) << d.name;
        // The damage has to be noticed before the setup leaves anything in the prefix.
        EXPECT_EQ(testing_support::InstallTraces(), std::vector<std::string>{}) << d.name << ": it touched the prefix";
    }
}

}  // namespace
