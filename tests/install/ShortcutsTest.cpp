// Shortcuts, web links, the auto-start value and the finish step, read back
// through the shell and the registry of the test prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <intshcut.h>
#include <isguids.h>
#include <shlobj.h>

#include <algorithm>

#include "FinishInstall.h"
#include "InstallRun.h"
#include "InstallTraces.h"
#include "InstallTestSupport.h"
#include "settings/ProductNames.h"
#include "shell/Shortcuts.h"
#include "SymbolicLinks.h"
#include "TestFiles.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Text.h"

namespace {

using namespace install_test;
using framework::ComPtr;
using testing_support::TempDir;

struct LinkInfo {
    std::string path, workingFolder;
    WORD hotKey = 0;
};

// Takes any COM object that can persist itself to a file, so the shell link and the internet
// shortcut readers share it. The path is widened first, because IPersistFile takes UTF-16 and the
// tests use Chinese file names.
bool Load(IUnknown* object, const std::string& file) {
    framework::ComPtr<IPersistFile> persist;
    if (FAILED(object->QueryInterface(IID_IPersistFile, persist.Receive()))) return false;
    return SUCCEEDED(persist->Load(framework::Wide(file).c_str(), STGM_READ));
}

// Gives nullopt when the object cannot be created or the file does not load as a shortcut, which
// lets callers tell a missing shortcut from one with wrong contents. CoCreateInstance needs COM
// initialised on this thread, so the helper is for tests built on the Shell fixture.
std::optional<LinkInfo> ReadShortcut(const std::string& file) {
    framework::ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Receive())) ||
        !Load(link.Get(), file))
        return std::nullopt;
    // Both buffers start zeroed, so a getter that fills in nothing leaves an empty string, and the
    // comparison in the test then fails plainly.
    wchar_t path[MAX_PATH] = {}, folder[MAX_PATH] = {};
    LinkInfo info;
    // SLGP_RAWPATH asks for the path as it is stored, with environment variables left unexpanded,
    // so the tests compare what was written into the file.
    link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetHotkey(&info.hotKey);
    info.path = framework::Utf8(path);
    info.workingFolder = framework::Utf8(folder);
    return info;
}

std::optional<std::string> ReadWebLink(const std::string& file) {
    framework::ComPtr<IUniformResourceLocatorW> url;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IUniformResourceLocatorW, url.Receive())) ||
        !Load(url.Get(), file))
        return std::nullopt;
    wchar_t* address = nullptr;
    if (FAILED(url->GetURL(&address)) || !address) return std::nullopt;
    // GetURL hands over a string from the COM task allocator, which the caller owns; it is copied
    // to UTF-8 before CoTaskMemFree releases it.
    std::string out = framework::Utf8(address);
    CoTaskMemFree(address);
    return out;
}

// CSIDL_FLAG_CREATE makes the folder if the prefix has none yet, so a shortcut can be saved there.
// The path comes without a closing separator, except for a drive's root, and callers append their
// own.
std::string ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return framework::Utf8(path);
}

// The shortcuts, links and values these tests make are gone before and after each.
class Shell : public testing::Test {
protected:
    testing_support::PrefixLeftAsFound prefix_;
    // Keeps COM initialised for the whole test body. Members are destroyed in reverse order, so
    // this goes before prefix_ does.
    framework::ComApartment com;
};

TEST_F(Shell, ShortcutCarriesTargetWorkingFolderAndHotKey) {
    TempDir temp;
    struct Case {
        std::string target, folder;
    } const cases[] = {
        {"D:\\Obelin\\Tarnix.exe", "D:\\Obelin"},
        {temp.path() + "\\产品\\Tarnix.exe", temp.path() + "\\产品"},
    };
    for (const Case& c : cases) {
        // Both cases save to the same file, so the second also shows that an existing shortcut is
        // replaced, target and working folder alike.
        const std::string file = temp.path() + "\\启动Kelvo.lnk";
        EXPECT_EQ(install::CreateShellShortcut(c.target, file), 1) << c.target;
        const auto info = ReadShortcut(file);
        ASSERT_TRUE(info) << c.target;
        EXPECT_EQ(info->path, c.target);
        EXPECT_EQ(info->workingFolder, c.folder);
        // The low byte 0x52 is the key R; the high byte 0x03 is HOTKEYF_SHIFT (1) plus
        // HOTKEYF_CONTROL (2).
        EXPECT_EQ(info->hotKey, 0x0352) << "Ctrl+Shift+R";
    }
}

TEST_F(Shell, ShortcutThatCannotBeSavedIsAFailure) {
    TempDir temp;
    // The folder "absent" is never created, so saving the file has to fail. This function reports
    // 1 for success and 0 for failure, unlike CreateWebLink, which returns an HRESULT.
    EXPECT_EQ(install::CreateShellShortcut("C:\\x.exe", temp.path() + "\\absent\\x.lnk"), 0);
}

TEST_F(Shell, WebLinkCarriesItsAddress) {
    TempDir temp;
    const std::string file = temp.path() + "\\帮助中心.url";
    EXPECT_TRUE(SUCCEEDED(install::CreateWebLink("https://site.example/obj/a.asp", file)));
    EXPECT_EQ(ReadWebLink(file).value_or("(unreadable)"), "https://site.example/obj/a.asp");
}

// The uninstaller reads what a shortcut in someone's profile starts before
// it deletes it: only a shell shortcut, opened by its own name, counts.
TEST_F(Shell, ShortcutTargetIsReadOnlyFromAShortcutByItsOwnName) {
    using Fault = install::ShortcutTarget::Fault;
    TempDir temp;
    // Nothing is created at this path: the target read back must come from the shortcut's own
    // contents, whether or not the program exists.
    const std::string target = temp.path() + "\\产品\\Tarnix.exe";
    const std::string shortcut = temp.path() + "\\Kelvo.lnk";
    ASSERT_EQ(install::CreateShellShortcut(target, shortcut), 1);
    const std::string text = temp.path() + "\\text.lnk", empty = temp.path() + "\\empty.lnk";
    // The .lnk ending alone must not count. This file holds the text form of a web link, whose
    // address even points at a program, and is still expected to be no shortcut.
    WriteText(text, "[InternetShortcut]\r\nURL=file:///C:/Obelin/Tarnix.exe\r\n");
    WriteText(empty, "");
    const std::string folder = temp.path() + "\\folder.lnk";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // Two names of one shortcut: either one is refused.
    const std::string first = temp.path() + "\\first.lnk", second = temp.path() + "\\second.lnk";
    ASSERT_EQ(install::CreateShellShortcut(target, first), 1);
    ASSERT_TRUE(CreateHardLinkA(second.c_str(), first.c_str(), nullptr)) << GetLastError();
    // A target GBK cannot spell: read back whole, never through the code page.
    const std::string wideTarget = temp.path() + "\\\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xF0\x9F\x98\x80\\Tarnix.exe";
    const std::string wide = temp.path() + "\\wide.lnk";
    ASSERT_EQ(install::CreateShellShortcut(wideTarget, wide), 1);
    const std::string real = temp.path() + "\\real";
    ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
    // An ordinary shortcut that would be accepted by this path. The two cases that reach it
    // through a symbolic link are therefore refused for the link, not for the contents.
    const std::string inReal = real + "\\Kelvo.lnk";
    ASSERT_EQ(install::CreateShellShortcut(target, inReal), 1);
    const testing_support::ScopedSymbolicLink linkedFile(temp.path() + "\\linked.lnk", inReal, false);
    const testing_support::ScopedSymbolicLink linkedFolder(temp.path() + "\\linked", real, true);
    // Making symbolic links can need a privilege or a setting, so the test stops here instead of
    // misreading the missing paths as Fault::Missing.
    ASSERT_TRUE(linkedFile.Made() && linkedFolder.Made());

    const struct {
        const char* what;
        std::string path;
        Fault expected;
        // Rows that expect a fault leave this empty, so a refused read must also return no target
        // for a caller to act on.
        std::string target = {};
    } cases[] = {
        {"a shortcut", shortcut, Fault::None, target},
        {"a shortcut to a name outside the code page", wide, Fault::None, wideTarget},
        {"nothing", temp.path() + "\\absent.lnk", Fault::Missing},
        {"in a folder that is not there", temp.path() + "\\absent\\Kelvo.lnk", Fault::Missing},
        {"text", text, Fault::NotAShortcut},
        {"an empty file", empty, Fault::NotAShortcut},
        {"a folder", folder, Fault::NotAShortcut},
        {"a shortcut of two names", first, Fault::Link},
        {"its second name", second, Fault::Link},
        {"a link to a shortcut", linkedFile.path(), Fault::Link},
        {"a shortcut reached through a folder link", linkedFolder.path() + "\\Kelvo.lnk", Fault::Link},
    };
    for (const auto& c : cases) {
        const install::ShortcutTarget read = install::ReadShortcutTarget(c.path);
        EXPECT_EQ(read.fault, c.expected) << c.what << ": " << install::Describe(read.fault);
        EXPECT_EQ(read.target, c.target) << c.what;
    }
}

struct Expected {
    std::string file, target, folder;
};

// Checks the whole set of entries for one install. Here, programs is the folder that holds the
// Start menu's programs, and dir is the chosen directory without its closing separator: "D:" gives
// D:\Obelin\Tarnix.exe. The desktop and Quick Launch places are the current account's, so this
// does not suit an install made with the all-users places.
void ExpectShellEntries(const std::string& programs, const std::string& dir) {
    const std::string exe = dir + "\\Obelin\\Tarnix.exe";
    const std::string startMenu = programs + "\\Kelvo";
    const Expected shortcuts[] = {
        {startMenu + "\\启动Kelvo.lnk", exe, dir + "\\Obelin"},
        {startMenu + "\\卸载Kelvo.lnk", dir + "\\Obelin\\Uninstall.exe", dir + "\\Obelin"},
        {ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Kelvo.lnk", exe, dir + "\\Obelin"},
        {ShellFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\Kelvo.lnk",
         exe, dir + "\\Obelin"},
    };
    for (const Expected& e : shortcuts) {
        const auto info = ReadShortcut(e.file);
        ASSERT_TRUE(info) << e.file;
        EXPECT_EQ(info->path, e.target) << e.file;
        EXPECT_EQ(info->workingFolder, e.folder) << e.file;
        EXPECT_EQ(info->hotKey, 0x0352) << e.file;
    }
    for (const install::WebLink& link : install::ProductWebLinks(KELVO_PRODUCT_URL))
        EXPECT_EQ(ReadWebLink(startMenu + link.fileName).value_or("(unreadable)"), link.address)
            << link.fileName;
    // The checks above find what should be there; the count catches an entry too many, such as one
    // left under an old name.
    EXPECT_EQ(ListTree(startMenu).size(), 6u) << "two shortcuts and four links";
}

class Finish : public Shell {
protected:
    void SetUp() override {
        // The flag is global to the process, so it is set for each test here and not left to
        // whatever ran earlier.
        install::installDone.store(true, std::memory_order_release);
        // Windows has the Quick Launch folder; a fresh prefix may not.
        const std::string ie = ShellFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer";
        // CreateDirectoryA makes one level at a time, so the parents come first. A folder that
        // exists already makes the call fail, which does no harm, and the results are not looked
        // at.
        CreateDirectoryA((ShellFolder(CSIDL_APPDATA) + "\\Microsoft").c_str(), nullptr);
        CreateDirectoryA(ie.c_str(), nullptr);
        CreateDirectoryA((ie + "\\Quick Launch").c_str(), nullptr);
        DeleteRegValue(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
    }
    void TearDown() override {
        // A "Common Programs" value left behind would send the Start menu entries of the next test
        // into a temporary folder that is gone. TearDown runs even when an ASSERT ended the test
        // early, which a clean-up at the end of the body would not.
        DeleteRegValue(HKEY_LOCAL_MACHINE, install::kShellFoldersKey, "Common Programs");
        DeleteRegValue(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
    }
};

TEST_F(Finish, CreatesStartMenuFolderShortcutsAndLinks) {
    struct Case {
        std::string typed, dir;
    } const cases[] = {
        {"D:\\", "D:"},
        {"C:\\Program Files", "C:\\Program Files"},
        {"C:\\Program Files\\", "C:\\Program Files"},
    };
    for (const Case& c : cases) {
        FakeHost host(c.typed, false);
        install::FinishInstall(host, BuildSettings());
        EXPECT_TRUE(host.reporter.shown.empty());
        // Wine has no "Common Programs" value: the shell's folder is used.
        ExpectShellEntries(ShellFolder(CSIDL_COMMON_PROGRAMS), c.dir);
    }
}

TEST_F(Finish, StartMenuFolderComesFromShellFoldersWhenThatNamesOne) {
    TempDir programs;
    {
        framework::UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kShellFoldersKey, 0, nullptr, 0,
                                  KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.Receive(), nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key.Get(), "Common Programs", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(programs.path().c_str()),
                       static_cast<DWORD>(programs.path().size() + 1));
    }
    EXPECT_EQ(install::CommonProgramsFolder(), programs.path());
    FakeHost host("D:\\", false);
    install::FinishInstall(host, BuildSettings());
    // The redirected value moves the Start menu entries alone; the desktop and Quick Launch
    // shortcuts are still expected in the account's own folders.
    ExpectShellEntries(programs.path(), "D:");
}

// An unchecked box means "leave it alone", not "remove it": the second row expects an earlier
// value to survive untouched. With the box checked, the earlier value is replaced.
TEST_F(Finish, AutoStartValueOnlyWhenTheBoxIsChecked) {
    struct Case {
        bool checked;
        const char* earlier;  // a value already there, or null
        std::string expected;
    } const cases[] = {
        {.checked = false, .earlier = nullptr, .expected = ""},
        {.checked = false, .earlier = "C:\\older\\Tarnix.exe", .expected = "C:\\older\\Tarnix.exe"},
        // Quoted: Windows runs it as a command line at every log-on.
        {.checked = true, .earlier = nullptr, .expected = "\"D:\\Obelin\\Tarnix.exe\""},
        {.checked = true, .earlier = "C:\\older\\Tarnix.exe", .expected = "\"D:\\Obelin\\Tarnix.exe\""},
    };
    for (const Case& c : cases) {
        // Each row must start from no value, or the one written by the row before would pass for
        // its result.
        DeleteRegValue(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
        if (c.earlier) {
            framework::UniqueRegKey key;
            // A fresh prefix's 32-bit view may have no Run key yet.
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, install::kRunKey, 0, nullptr, 0,
                                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Receive(), nullptr),
                      ERROR_SUCCESS);
            RegSetValueExA(key.Get(), install::kAutoStartValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(c.earlier),
                           static_cast<DWORD>(strlen(c.earlier) + 1));
        }
        FakeHost host("D:\\", c.checked);
        install::FinishInstall(host, BuildSettings());
        EXPECT_TRUE(host.reporter.shown.empty());
        const auto value =
            ReadRegString(HKEY_LOCAL_MACHINE, install::kRunKey, install::kAutoStartValue);
        // An empty expectation stands for no value at all; a value that exists but holds an empty
        // string would fail here.
        if (c.expected.empty()) {
            EXPECT_FALSE(value) << "checked=" << c.checked;
        } else {
            ASSERT_TRUE(value) << "checked=" << c.checked;
            EXPECT_EQ(value->text, c.expected);
            // The quoted D:\Obelin\Tarnix.exe has 22 UTF-16 units, so 2 * (22 + 1) = 46 bytes. The
            // earlier value was written through the ANSI call, but the registry stores it as
            // UTF-16 too, so the same sum holds for it.
            EXPECT_EQ(value->size, 2 * (framework::Utf16Length(c.expected) + 1)) << "UTF-16 with its zero";
        }
    }
}

TEST_F(Finish, AsTheLocalSystemAccountTheDesktopShortcutIsEveryonesAndNoQuickLaunch) {
    const std::string userDesktop = ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Kelvo.lnk";
    const std::string allUsersDesktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Kelvo.lnk";
    const std::string quickLaunch =
        ShellFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\Kelvo.lnk";
    // If the two desktops were one folder, the checks below would contradict each other: the
    // shortcut has to be in one and absent from the other.
    ASSERT_NE(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), ShellFolder(CSIDL_DESKTOPDIRECTORY));
    // Other tests put shortcuts at these same paths, and one left over would look like this run's
    // work.
    for (const std::string& path : {userDesktop, allUsersDesktop, quickLaunch}) DeleteFileA(path.c_str());

    // Another release than the build's: the links lead where the settings say.
    install::InstallSettings settings{{"4.5", 4, 5, "https://fleet.example"},
                                      install::PlacesForTokenUser(install::kLocalSystemSid)};
    FakeHost host("D:\\", false);
    install::FinishInstall(host, settings);
    EXPECT_TRUE(host.reporter.shown.empty());

    const auto shortcut = ReadShortcut(allUsersDesktop);
    ASSERT_TRUE(shortcut) << allUsersDesktop;
    EXPECT_EQ(shortcut->path, "D:\\Obelin\\Tarnix.exe");
    EXPECT_FALSE(Exists(userDesktop)) << "the account's own desktop is no one's";
    EXPECT_FALSE(Exists(quickLaunch)) << "no Quick Launch shortcut";
    const std::string startMenu = ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\Kelvo";
    EXPECT_TRUE(ReadShortcut(startMenu + "\\启动Kelvo.lnk")) << "the Start menu is everyone's already";
    for (const install::WebLink& link : install::ProductWebLinks("https://fleet.example"))
        EXPECT_EQ(ReadWebLink(startMenu + link.fileName).value_or("(unreadable)"), link.address) << link.fileName;

    // What the uninstaller and the undo of a killed run look for.
    const install::ShellEntryPaths entries = install::ProductShellEntries(settings.places);
    // The list has to follow the same places as the install: a path missing from it would be left
    // behind, and one too many would point at a shortcut this install never made.
    EXPECT_NE(std::find(entries.files.begin(), entries.files.end(), allUsersDesktop), entries.files.end());
    for (const std::string& absent : {userDesktop, quickLaunch})
        EXPECT_EQ(std::find(entries.files.begin(), entries.files.end(), absent), entries.files.end()) << absent;
    DeleteFileA(allUsersDesktop.c_str());
}

}  // namespace
