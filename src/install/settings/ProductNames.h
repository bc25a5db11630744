// Where the product's files and shell entries live, relative to their
// folders. Shared by the installer and the uninstaller. No Windows here.
#pragma once

#include <array>
#include <string>

namespace install {

constexpr const char* kProductFolder = "\\Obelin";
constexpr const char* kMainExecutable = "\\Obelin\\Tarnix.exe";
constexpr const char* kUninstaller = "\\Obelin\\Uninstall.exe";
// The uninstall entry's spelling; file names ignore case.
constexpr const char* kUninstallString = "\\Obelin\\uninstall.exe";
constexpr const char* kMainProcessName = "Tarnix.exe";
constexpr const char* kDisplayName = "Kelvo";
constexpr const char* kPublisher = "Kelvo";
// The uninstaller's switch for no questions and no messages, as the
// uninstall entry names it; it takes "/quiet" as well, and either in any case.
constexpr const char* kQuietSwitch = "/S";
constexpr const char* kQuietSwitchLong = "/quiet";

constexpr const char* kDesktopShortcut = "\\Kelvo.lnk";
constexpr const char* kQuickLaunchShortcut =
    "\\Microsoft\\Internet Explorer\\Quick Launch\\Kelvo.lnk";
constexpr const char* kStartMenuFolder = "\\Kelvo";
constexpr const char* kLaunchShortcut = "\\启动Kelvo.lnk";
constexpr const char* kUninstallShortcut = "\\卸载Kelvo.lnk";

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kAutoStartValue = "Tarnix.exe";
constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A hot key of Ctrl+Shift+R: virtual key low, HOTKEYF_SHIFT|HOTKEYF_CONTROL high.
constexpr unsigned short kShortcutHotKey = 0x0352;

struct WebLink {
    std::string fileName;  // below the Start-menu folder, begins with '\'
    std::string address;
};
// The four links on the product web site; base has no trailing slash.
std::array<WebLink, 4> ProductWebLinks(const std::string& base);

// "D:\" -> "D:"; any other directory loses one trailing backslash too, so
// the shortcuts name exactly the files the run installed.
std::string ShortcutInstallDir(std::string dir);

}  // namespace install
