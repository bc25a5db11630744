#include "FinishInstall.h"

#include <shlobj.h>

#include "FileSystem.h"
#include "journal/InstallJournal.h"
#include "guards/InstallLog.h"
#include "paths/InstallPath.h"
#include "InstallRun.h"
#include "InstallTexts.h"
#include "settings/ProductNames.h"
#include "registration/ProgramCommand.h"
#include "shell/Shortcuts.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Utf8Api.h"

namespace install {

namespace {

constexpr DWORD kWorkerPollMs = 10;

using framework::u8::ShellFolder;

// Empty when the folder is unknown or the path would not fit.
std::string Below(const std::string& folder, const std::string& tail) {
    std::string path;
    if (folder.empty() || !JoinPath(path, folder, tail)) return {};
    return path;
}

// The desktop shortcut of places; empty when the folder is unknown.
std::string DesktopShortcut(const UserPlaces& places) {
    const int folder = places.desktop == UserPlaces::Desktop::AllUsers ? CSIDL_COMMON_DESKTOPDIRECTORY
                                                                        : CSIDL_DESKTOPDIRECTORY;
    return Below(ShellFolder(folder), kDesktopShortcut);
}

// Empty when places have none.
std::string QuickLaunchShortcut(const UserPlaces& places) {
    return places.quickLaunch ? Below(ShellFolder(CSIDL_APPDATA), kQuickLaunchShortcut) : std::string();
}

// False when the value could not be written.
bool WriteAutoStart(const std::string& mainExecutable, Reporter& reporter, InstallJournal* journal) {
    framework::UniqueRegKey run;
    // Made when missing (the 32-bit view of a fresh system may lack it); an
    // undo removes it again only while nothing else is in it.
    const LONG opened = journal ? journal->CreateKey(HKEY_LOCAL_MACHINE, kRunKey, run)
                                : framework::u8::RegCreateKey(HKEY_LOCAL_MACHINE, kRunKey, KEY_READ | KEY_WRITE, run);
    if (opened != ERROR_SUCCESS) {
        LogFailure(std::string("failure: auto-start key not opened HKLM\\") + kRunKey, static_cast<DWORD>(opened));
        reporter.Show(texts::kAutoStartError, kDisplayName);
        return false;
    }
    // Quoted: Windows runs it as a command line at every log-on.
    const std::string command = QuotedCommand(mainExecutable);
    const std::string text = framework::Utf16LeBytes(command);
    const LONG written = journal ? journal->SetValue(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue, REG_SZ, text)
                                 : framework::u8::RegSetRaw(run.Get(), kAutoStartValue, REG_SZ, text);
    if (written == ERROR_SUCCESS) {
        LogLine(std::string("registry value set HKLM\\") + kRunKey + " " + kAutoStartValue + " = " + command);
        return true;
    }
    LogFailure("failure: auto-start value not set", static_cast<DWORD>(written));
    reporter.Show(texts::kAutoStartError, kDisplayName);
    return false;
}

// Makes room for a shortcut or link: an earlier one is kept aside.
bool Clear(const std::string& path, InstallJournal* journal) {
    return !journal || (journal->MoveAside(path) && journal->NewFile(path));
}

}  // namespace

std::string CommonProgramsFolder() {
    framework::UniqueRegKey key;
    if (framework::u8::RegOpenKey(HKEY_LOCAL_MACHINE, kShellFoldersKey, KEY_READ, key) == ERROR_SUCCESS) {
        const std::optional<std::string> value = framework::u8::RegQueryString(key.Get(), "Common Programs");
        if (value && !value->empty()) return *value;
    }
    return ShellFolder(CSIDL_COMMON_PROGRAMS);
}

std::vector<std::string> UserShortcuts(const UserPlaces& places) {
    std::vector<std::string> paths;
    for (const std::string& path : {QuickLaunchShortcut(places), DesktopShortcut(places)})
        if (!path.empty()) paths.push_back(path);
    return paths;
}

ShellEntryPaths StartMenuEntries() {
    ShellEntryPaths entries;
    entries.startMenu = Below(CommonProgramsFolder(), kStartMenuFolder);
    for (const char* shortcut : {kLaunchShortcut, kUninstallShortcut}) {
        const std::string path = Below(entries.startMenu, shortcut);
        if (!path.empty()) entries.files.push_back(path);
    }
    // The links' names do not depend on the address they lead to.
    for (const WebLink& link : ProductWebLinks({})) {
        const std::string path = Below(entries.startMenu, link.fileName);
        if (!path.empty()) entries.files.push_back(path);
    }
    return entries;
}

ShellEntryPaths ProductShellEntries(const UserPlaces& places) {
    ShellEntryPaths entries = StartMenuEntries();
    const std::vector<std::string> user = UserShortcuts(places);
    entries.files.insert(entries.files.end(), user.begin(), user.end());
    return entries;
}

bool FinishInstall(InstallHost& host, const InstallSettings& settings, InstallJob* job, bool alongsideWorker) {
    // Where things go is looked up while the worker may still extract: the
    // shell's first answers are slow, and they do not depend on the files.
    framework::ComApartment com;

    const std::string desktop = DesktopShortcut(settings.places);
    const std::string dir = ShortcutInstallDir(host.GetInstallPath());
    const std::string uninstaller = Below(dir, kUninstaller);
    const std::string mainExecutable = Below(dir, kMainExecutable);

    const std::string startMenu = Below(CommonProgramsFolder(), kStartMenuFolder);
    const std::string launch = Below(startMenu, kLaunchShortcut);
    const std::string uninstall = Below(startMenu, kUninstallShortcut);
    const std::string quickLaunch = QuickLaunchShortcut(settings.places);

    auto waitForWorker = [] {
        while (!installDone.load(std::memory_order_acquire)) Sleep(kWorkerPollMs);
    };
    if (!alongsideWorker) {
        waitForWorker();
        if (job && !job->result.Succeeded()) return true;  // undone already: nothing to add to
    }
    InstallJournal* journal = job ? job->journal.get() : nullptr;
    bool registryWritten = true;
    if (!startMenu.empty()) {
        if (journal)
            journal->CreateFolder(startMenu);
        else
            framework::fs::CreateFolder(startMenu);
    }

    if (host.AutoStartChecked() && !mainExecutable.empty())
        registryWritten = WriteAutoStart(mainExecutable, host.Failures(), journal);

    if (!settings.places.quickLaunch) LogLine("no Quick Launch shortcut for this account");
    const std::pair<const std::string&, const std::string&> shortcuts[] = {
        {mainExecutable, launch},
        {uninstaller, uninstall},
        {mainExecutable, quickLaunch},
        {mainExecutable, desktop},
    };
    for (const auto& [target, shortcut] : shortcuts)
        if (!target.empty() && !shortcut.empty()) {
            if (Clear(shortcut, journal) && CreateShellShortcut(target, shortcut))
                LogLine("shortcut created " + shortcut + " -> " + target);
            else
                LogLine("failure: shortcut not created " + shortcut);
        }

    for (const WebLink& link : ProductWebLinks(settings.release.url)) {
        const std::string path = Below(startMenu, link.fileName);
        if (path.empty()) continue;
        if (Clear(path, journal) && SUCCEEDED(CreateWebLink(link.address, path)))
            LogLine("web link created " + path + " -> " + link.address);
        else
            LogLine("failure: web link not created " + path);
    }
    if (alongsideWorker) waitForWorker();
    return registryWritten;
}

}  // namespace install
