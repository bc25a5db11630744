// Uninstall.exe: removes the Kelvo installation it belongs to.
//
//   Uninstall.exe [/S | /quiet] [/LOG=<file>]
//                                     asks, checks that Kelvo is not running,
//                                     then hands over to a copy of itself in
//                                     a new folder of its own in the
//                                     temporary folder, and ends with the
//                                     copy's result once it has one.
//   Uninstall.exe /remove DIR PID /report=HANDLE [/quiet] [/LOG=<file>]
//                                     the copy: removes the installation
//                                     below DIR but the starter's own file
//                                     and the entry, reports through the
//                                     inherited pipe (3 when another program
//                                     holds that file as well), then waits
//                                     for PID to end, removes that file and
//                                     the entry too, and has itself and its
//                                     folder deleted at the next start.
// /S (or /quiet, in any case) answers the questions with yes and shows
// nothing: the uninstall entry's quiet command, tests and scripts. /LOG=
// writes what is removed (UTF-8, time-stamped); the copy continues it.
// Exit codes: 0 removed, 1 cancelled, 2 Kelvo is running, 3 not everything
// could be removed, its own file included (or the copy could not start, or
// the /LOG= file cannot be written or is a link), 4 an installer of Kelvo is running (nothing is
// touched, no log written), 740 started without an administrator's rights
// (nothing is touched).
// Its manifest asks for an administrator (Uninstall.manifest).
// The install file list is embedded (resource "XML" 158): only what it
// names is removed.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <shellapi.h>

#include "DllSearch.h"
#include "paths/CanonicalPath.h"
#include "journal/FreshFolder.h"
#include "guards/HandOverCopy.h"
#include "payload/InstallFileList.h"
#include "journal/InstallJournal.h"
#include "journal/Recovery.h"
#include "guards/InstallLog.h"
#include "paths/InstallPath.h"
#include "guards/InstallerLock.h"
#include "guards/ProcessCheck.h"
#include "settings/ProductNames.h"
#include "registration/ProgramCommand.h"
#include "Security.h"
#include "registration/UninstallProduct.h"
#include "ComPtr.h"
#include "FileOpen.h"
#include "FileSystem.h"
#include "FolderTrust.h"
#include "Handles.h"
#include "Utf8Api.h"

namespace {

constexpr const char* kCaption = "卸载Kelvo";
constexpr const char* kConfirm = "确定要从您的计算机中删除Kelvo及其所有组件吗?";
constexpr const char* kRunning = "Kelvo正在运行,请先退出Kelvo再卸载。";
constexpr const char* kDone = "Kelvo已从您的计算机中删除。";
constexpr const char* kIncomplete = "部分文件正在使用,未能删除。";
constexpr const char* kCannotStart = "无法启动卸载程序。";
constexpr const char* kInstallPending =
    "Kelvo的上一次安装没有完成。请先运行Kelvo安装程序，它会恢复原来的安装，然后再卸载。";
constexpr const char* kInstallerBusy = "Kelvo的安装程序正在运行，请等它结束后再卸载。";
constexpr const char* kEntriesLeft = "Kelvo的卸载信息或开机启动项未能删除。";
constexpr const char* kNeedsAdministrator = "卸载Kelvo需要管理员权限，请以管理员身份运行卸载程序。";
// The hand-over copy's folder: this prefix and 32 random hex digits.
constexpr const char* kHandOverPrefix = "kvu";

enum ExitCode {
    kOk = 0,
    kCancelled = 1,
    kProductRunning = 2,
    kFailed = 3,
    kInstallerRunning = 4,
    kElevationRequired = 740,  // Windows' ERROR_ELEVATION_REQUIRED
};

bool quiet = false;
std::string logPath;  // empty: no log

void Tell(const char* text, UINT icon) {
    if (!quiet) framework::u8::MessageBox(nullptr, text, kCaption, MB_OK | icon);
}

std::string OwnPath() { return framework::u8::ModuleFileName(); }

// The copy in a new folder, started with the install directory.
int HandOver() {
    if (!quiet && framework::u8::MessageBox(nullptr, kConfirm, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return kCancelled;
    if (install::IsProcessRunning(install::kMainProcessName)) {
        Tell(kRunning, MB_ICONWARNING);
        return kProductRunning;
    }
    const std::string self = OwnPath();
    // This file sits in "<dir>\Obelin"; the entry names dir in its canonical
    // spelling, whatever path this was started by.
    const install::NormalPath canonical = install::CanonicalDirectory(install::FolderOf(install::FolderOf(self)));
    if (!canonical.Ok()) {
        install::LogLine("failure: the uninstaller's own folder cannot be read " + self);
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    const std::string dir = canonical.path;
    // The copy is compared with this, the file that runs, held from here on.
    install::HeldFile image = install::HoldOwnImage(self);
    const std::string tempFolder = framework::u8::TempFolder();
    // Only the user's own temporary folder: one others may change (TEMP
    // naming a shared folder, or someone else's) could have the copy's
    // folder renamed away and replaced. There is no other place to go.
    const framework::TrustFinding tempRights =
        tempFolder.empty() ? framework::TrustFinding{false, "there is none"} : framework::JudgeOwnFolder(tempFolder);
    if (!tempRights.trusted) {
        install::LogLine("failure: no folder for the hand-over copy in the temporary folder " + tempFolder + ": " +
                         tempRights.why);
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    // Elevated, the folder shuts out the user's own processes that are not:
    // they could otherwise swap the copy before it starts.
    const std::string folder = install::CreateFreshFolder(
        tempFolder, kHandOverPrefix, install::SystemRandom,
        install::HandOverFolderSecurity(framework::OwnAdministratorRights() == framework::TokenRights::Administrator));
    if (folder.empty()) {
        install::LogFailure("failure: no folder for the hand-over copy in " + tempFolder, GetLastError());
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    const std::string copy = folder + "\\Uninstall.exe";
    // The copy's result comes back through a pipe whose writing end only the
    // copy inherits: this process must end before the copy can delete it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) readEnd = writeEnd = nullptr;
    framework::UniqueHandle reading(readEnd), writing(writeEnd);
    if (reading) SetHandleInformation(reading.Get(), HANDLE_FLAG_INHERIT, 0);
    // Each argument quoted so that the copy reads it back whole: "D:\" would
    // otherwise end in an escaped quote and swallow the rest of the line.
    const std::optional<std::string> copyArg = install::QuotedArgument(copy), dirArg = install::QuotedArgument(dir),
                                     logArg = install::QuotedArgument("/LOG=" + logPath);
    if (!copyArg || !dirArg || !logArg) {
        install::LogLine("failure: a path with a quote cannot be handed over: " + dir);
        framework::fs::RemoveFolder(folder);
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    std::wstring command = framework::Wide(*copyArg + " /remove " + *dirArg + " " +
                                           std::to_string(GetCurrentProcessId()) + " /report=" +
                                           std::to_string(reinterpret_cast<uintptr_t>(writing.Get())) +
                                           (quiet ? " /quiet" : "") + (logPath.empty() ? "" : " " + *logArg));
    const install::CopyStart started =
        reading ? install::StartCheckedCopy(std::move(image), copy, command, folder)
                : install::CopyStart::Failed(install::CopyStart::Failure::Start, GetLastError());
    if (!started.Started()) {
        install::LogFailure("failure: the hand-over copy did not start " + copy + ": " + install::Describe(started.failure),
                            started.error);
        framework::fs::DeleteFile(copy);
        framework::fs::RemoveFolder(folder);
        Tell(kCannotStart, MB_ICONERROR);
        return kFailed;
    }
    install::LogLine("handed over to " + copy);
    writing.Reset();
    // The copy's answer, or a broken pipe when it died without one.
    int result = kFailed;
    DWORD got = 0;
    if (!ReadFile(reading.Get(), &result, sizeof result, &got, nullptr) || got != sizeof result) result = kFailed;
    return result;
}

// This copy cannot delete itself while it runs. Its folder goes after it:
// a folder is deleted at the next start only once empty.
void DeleteAtNextStart() {
    const std::string self = OwnPath();
    framework::fs::DeleteAtNextStart(self);
    const std::string folder = install::FolderOf(self), above = install::FolderOf(folder);
    if (!above.empty() && install::IsFreshFolderName(folder.substr(above.size() + 1), kHandOverPrefix))
        framework::fs::DeleteAtNextStart(folder);
}

void Report(HANDLE report, int result) {
    DWORD written = 0;
    if (report) WriteFile(report, &result, sizeof result, &written, nullptr);
    if (report) CloseHandle(report);
}

int Remove(const std::string& dir, DWORD parent, HANDLE report) {
    framework::UniqueHandle waitFor(OpenProcess(SYNCHRONIZE, FALSE, parent));
    if (install::IsProcessRunning(install::kMainProcessName)) {
        Tell(kRunning, MB_ICONWARNING);
        Report(report, kProductRunning);
        return kProductRunning;
    }
    // The starter's own file is held until it ends: everything else first,
    // so that it can end with the result.
    const std::string starter = dir + install::kProductFolder + "\\Uninstall.exe";
    const install::UninstallOutcome outcome =
        install::UninstallProduct(dir, install::InstallFileList(), waitFor ? starter : "");
    const int result = outcome.Complete() ? kOk : kFailed;
    if (outcome.filesKept) install::LogLine("left: " + std::to_string(outcome.filesKept) + " files");
    if (outcome.entriesKept) install::LogLine("left: " + std::to_string(outcome.entriesKept) + " registry entries");
    install::LogLine("exit code " + std::to_string(result));
    if (outcome.Complete())
        Tell(kDone, MB_ICONINFORMATION);
    else
        Tell(outcome.filesKept ? kIncomplete : kEntriesLeft, MB_ICONWARNING);
    Report(report, result);
    // Something left: the entry stays, and so does the uninstaller it names,
    // to be run again once the file is free.
    if (!waitFor || !outcome.Complete()) return result;
    // The starter's file and the entry go once it has ended. It was free of
    // other holders a moment ago; should it stay all the same, so does the
    // entry, to run the uninstaller again.
    WaitForSingleObject(waitFor.Get(), 30000);
    const install::UninstallOutcome last = install::UninstallProduct(dir, install::InstallFileList(), {}, &outcome);
    if (last.Complete()) return kOk;
    install::LogLine("failure: the uninstaller's own file or the entry stayed after it ended; exit code " +
                     std::to_string(kFailed));
    return kFailed;
}

// A standard user's start, the copy's too: nothing is touched, and the user
// is told why (before the log is open: nothing is written either).
int RefuseWithoutRights(HANDLE report) {
    Tell(kNeedsAdministrator, MB_ICONWARNING);
    Report(report, kElevationRequired);
    return kElevationRequired;
}

// The command line's arguments, in UTF-8: every character of a path survives.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i) args.push_back(framework::Utf8(wide[i]));
    if (wide) LocalFree(wide);
    return args;
}

bool SameSwitch(const std::string& arg, const char* name) {
    return CompareStringOrdinal(framework::Wide(arg).c_str(), -1, framework::Wide(name).c_str(), -1, TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

int main() {
    // Before anything loads a DLL by name: the program's folder, the current
    // one and PATH may hold look-alikes of system DLLs.
    framework::SearchSystemFolderOnly();
    const std::vector<std::string> argv = Arguments();
    const size_t argc = argv.size();
    const bool copy = argc >= 4 && SameSwitch(argv[1], "/remove");
    HANDLE report = nullptr;
    for (size_t i = 1; i < argc; ++i) {
        if (SameSwitch(argv[i], install::kQuietSwitch) || SameSwitch(argv[i], install::kQuietSwitchLong))
            quiet = true;
        else if (SameSwitch(argv[i].substr(0, 5), "/LOG="))
            logPath = argv[i].substr(5);
        else if (copy && argv[i].rfind("/report=", 0) == 0)
            report = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[i].c_str() + 8, nullptr, 10)));
    }
    if (framework::OwnAdministratorRights() != framework::TokenRights::Administrator)
        return RefuseWithoutRights(report);
    if (copy) {
        // The starter holds the lock until this copy has reported; the copy
        // holds it on until its last file is gone. Never without it.
        const std::optional<install::InstallerLock> lock = install::InstallerLock::Join();
        if (!lock || (!logPath.empty() && install::OpenInstallLog(logPath, true) != install::LogOpen::Opened)) {
            Tell(kCannotStart, MB_ICONERROR);
            Report(report, kFailed);
            DeleteAtNextStart();
            return kFailed;
        }
        if (framework::Utf16Length(argv[2]) > install::kMaxPathChars) {
            Report(report, kFailed);
            return kFailed;
        }
        install::LogLine("uninstalling " + argv[2]);
        const int result = Remove(argv[2], static_cast<DWORD>(std::strtoul(argv[3].c_str(), nullptr, 10)), report);
        DeleteAtNextStart();
        return result;
    }
    // A refused run writes no log: the file /LOG= names is touched only by
    // an uninstaller that will run, and only one runs at a time.
    const std::optional<install::InstallerLock> lock = install::InstallerLock::Take();
    if (!lock) {
        Tell(kInstallerBusy, MB_ICONWARNING);
        return kInstallerRunning;
    }
    if (!logPath.empty()) {
        // The copy runs in another folder: it is given the full path.
        const std::string full = framework::fs::FullPath(logPath);
        if (!full.empty()) logPath = full;
        if (install::OpenInstallLog(logPath) != install::LogOpen::Opened) {
            Tell(kCannotStart, MB_ICONERROR);
            return kFailed;
        }
    }
    // A killed install's journal would put back, at the installer's next
    // start, what is removed here: the installer undoes it first.
    const std::string pending = install::PendingInstall();
    if (!pending.empty()) {
        install::LogLine("an unfinished install is pending in " + pending +
                         ": nothing removed; run the installer first, which undoes it");
        Tell(kInstallPending, MB_ICONWARNING);
        install::LogLine("exit code " + std::to_string(kInstallerRunning));
        return kInstallerRunning;
    }
    const int result = HandOver();
    install::LogLine("exit code " + std::to_string(result));
    return result;
}
