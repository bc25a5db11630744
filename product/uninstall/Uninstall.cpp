// Uninstall.exe: removes the Kelvo installation it belongs to.
//
//   Uninstall.exe [/S | /quiet]       asks, checks that Kelvo is not running,
//                                     then hands over to a copy of itself in
//                                     a new folder of its own in the
//                                     temporary folder and ends, so that the
//                                     copy can delete this file too.
//   Uninstall.exe /remove DIR PID [/quiet]
//                                     the copy: waits for PID to end, removes
//                                     the installation below DIR, and has
//                                     itself and its folder deleted at the
//                                     next start.
// /S (or /quiet, in any case) answers the questions with yes and shows
// nothing: the uninstall entry's quiet command, tests and scripts.
// The install file list is embedded (resource "XML" 158): only what it
// names is removed.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DllSearch.h"
#include "FreshFolder.h"
#include "InstallFileList.h"
#include "InstallPath.h"
#include "ProcessCheck.h"
#include "ProductNames.h"
#include "UninstallProduct.h"
#include "ComPtr.h"
#include "Handles.h"

namespace {

constexpr const char* kCaption = "卸载Kelvo";
constexpr const char* kConfirm = "确定要从您的计算机中删除Kelvo及其所有组件吗?";
constexpr const char* kRunning = "Kelvo正在运行,请先退出Kelvo再卸载。";
constexpr const char* kDone = "Kelvo已从您的计算机中删除。";
constexpr const char* kIncomplete = "部分文件正在使用,未能删除。";
constexpr const char* kCannotStart = "无法启动卸载程序。";
// The hand-over copy's folder: this prefix and 32 random hex digits.
constexpr const char* kHandOverPrefix = "kvu";

enum ExitCode { kOk = 0, kCancelled = 1, kProductRunning = 2, kFailed = 3 };

bool quiet = false;

void Tell(const char* text, UINT icon) {
    if (!quiet) MessageBoxA(nullptr, text, kCaption, MB_OK | icon);
}

std::string OwnPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The copy in a new folder, started with the install directory.
int HandOver() {
    if (!quiet && MessageBoxA(nullptr, kConfirm, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return kCancelled;
    if (install::IsProcessRunning(install::kMainProcessName)) {
        Tell(kRunning, MB_ICONWARNING);
        return kProductRunning;
    }
    const std::string self = OwnPath();
    // This file sits in "<dir>\Obelin".
    const std::string dir = install::FolderOf(install::FolderOf(self));
    char tempFolder[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, tempFolder);
    const std::string folder =
        length > 0 && length < MAX_PATH ? install::CreateFreshFolder(tempFolder, kHandOverPrefix) : std::string();
    if (folder.empty()) {
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    const std::string copy = folder + "\\Uninstall.exe";
    std::string command = "\"" + copy + "\" /remove \"" + dir + "\" " +
                          std::to_string(GetCurrentProcessId()) + (quiet ? " /quiet" : "");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CopyFileA(self.c_str(), copy.c_str(), TRUE) ||
        !CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(folder.c_str());
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return kOk;
}

// This copy cannot delete itself while it runs. Its folder goes after it:
// a folder is deleted at the next start only once empty.
void DeleteAtNextStart() {
    const std::string self = OwnPath();
    MoveFileExA(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    const std::string folder = install::FolderOf(self), above = install::FolderOf(folder);
    if (!above.empty() && install::IsFreshFolderName(folder.substr(above.size() + 1), kHandOverPrefix))
        MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

int Remove(const std::string& dir, DWORD parent) {
    framework::UniqueHandle waitFor(OpenProcess(SYNCHRONIZE, FALSE, parent));
    if (waitFor) WaitForSingleObject(waitFor.Get(), 30000);
    if (install::IsProcessRunning(install::kMainProcessName)) {
        Tell(kRunning, MB_ICONWARNING);
        return kProductRunning;
    }
    const int kept = install::UninstallProduct(dir, install::InstallFileList());
    Tell(kept ? kIncomplete : kDone, kept ? MB_ICONWARNING : MB_ICONINFORMATION);
    return kept ? kFailed : kOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything loads a DLL by name: the program's folder, the current
    // one and PATH may hold look-alikes of system DLLs.
    framework::SearchSystemFolderOnly();
    for (int i = 1; i < argc; ++i)
        if (lstrcmpiA(argv[i], install::kQuietSwitch) == 0 ||
            lstrcmpiA(argv[i], install::kQuietSwitchLong) == 0)
            quiet = true;
    if (argc >= 4 && lstrcmpiA(argv[1], "/remove") == 0 &&
        std::strlen(argv[2]) <= install::kMaxPathChars) {
        const int result = Remove(argv[2], static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
        DeleteAtNextStart();
        return result;
    }
    return HandOver();
}
