#include "CMYSKIN2App.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "CMYSKIN2Dlg.h"
#include "ExitCodes.h"
#include "payload/InstallFileList.h"
#include "journal/InstallJournal.h"
#include "journal/Recovery.h"
#include "guards/InstallLog.h"
#include "settings/InstallSettings.h"
#include "settings/SetupOptions.h"
#include "SilentInstall.h"
#include "OwnResources.h"
#include "journal/ProductUndoScope.h"
#include "SetupTexts.h"
#include "DllSearch.h"
#include "Security.h"
#include "Utf8Api.h"

namespace {

struct WizardSearch {
    DWORD self;
    HWND found;
};

// A stdcall procedure, as 32-bit Windows calls it.
BOOL CALLBACK FindOtherWizard(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<WizardSearch*>(context);
    wchar_t cls[16] = {}, title[16] = {};
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->self || !IsWindowVisible(hwnd) || !GetClassNameW(hwnd, cls, 16) ||
        std::wstring_view(cls) != L"#32770" || !GetWindowTextW(hwnd, title, 16) ||
        framework::Utf8(title) != app::texts::kProductName)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The running installer's wizard comes to the front; when there is none to
// show (a silent install, the uninstaller), the user is told.
void ShowRunningInstaller() {
    WizardSearch search{GetCurrentProcessId(), nullptr};
    EnumWindows(FindOtherWizard, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        framework::u8::MessageBox(nullptr, app::texts::kAnotherInstaller, app::texts::kProductName,
                                  MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
    SetForegroundWindow(search.found);
}

}  // namespace

CMYSKIN2App::CMYSKIN2App(TokenUser tokenUser) : tokenUser_(std::move(tokenUser)) {}

bool CMYSKIN2App::InitInstance() {
    const install::SetupOptions options = install::ParseSetupOptions(install::ArgumentsOf(framework::Utf8(GetCommandLineW())));
    // A refused run writes no log: the file /LOG= names is touched only by
    // an installer that will run, and only one runs at a time.
    if (!options.Valid() || options.usage) {
        if (!options.silent || options.usage)
            framework::u8::MessageBox(nullptr, app::texts::kUsage, app::texts::kProductName, MB_OK | MB_ICONINFORMATION);
        SetExitCode(options.Valid() ? app::kExitInstalled : app::kExitBadCommandLine);
        return false;
    }
    // Before the lock, the log, the undo of a killed run and anything else
    // that reads or writes the machine: all of it is an administrator's to
    // do. Refused like a bad line, it writes no log.
    if (framework::OwnAdministratorRights() != framework::TokenRights::Administrator) {
        if (!options.silent)
            framework::u8::MessageBox(nullptr, app::texts::kNeedsAdministrator, app::texts::kProductName,
                                      MB_OK | MB_ICONWARNING);
        SetExitCode(app::kExitElevationRequired);
        return false;
    }
    lock_ = install::InstallerLock::Take();
    if (!lock_) {
        if (!options.silent) ShowRunningInstaller();
        SetExitCode(app::kExitAnotherInstaller);
        return false;
    }
    if (options.log) {
        const install::LogOpen opened = install::OpenInstallLog(*options.log);
        if (opened != install::LogOpen::Opened) {
            if (!options.silent) framework::u8::MessageBox(nullptr, app::texts::kUsage, app::texts::kProductName, MB_OK);
            // A name that leads to another file is a bad argument; a file
            // that cannot be written, a failed write.
            SetExitCode(opened == install::LogOpen::NameRefused ? app::kExitBadCommandLine : app::kExitWriteFailed);
            return false;
        }
    }
    // A killed install is undone before anything else looks at the machine.
    const auto productScope = [](const std::string& dir) {
        return install::ProductUndoScope(dir, install::InstallFileList());
    };
    const install::Recovery recovery = install::RecoverInterruptedInstall(productScope);
    if (recovery.outcome == install::Recovery::Outcome::Undone) install::LogLine("an interrupted install was undone");
    if (recovery.outcome == install::Recovery::Outcome::Incomplete ||
        recovery.outcome == install::Recovery::Outcome::Refused) {
        // The earlier installation is not whole again, or its backups are
        // in a journal nobody may run: nothing goes over it.
        const bool refused = recovery.outcome == install::Recovery::Outcome::Refused;
        if (!options.silent)
            framework::u8::MessageBox(
                nullptr,
                std::string(refused ? app::texts::kRecoveryRefused : app::texts::kRecoveryPending) + recovery.backup,
                app::texts::kProductName, MB_OK | MB_ICONWARNING);
        install::LogLine("exit code " + std::to_string(app::kExitWriteFailed));
        SetExitCode(app::kExitWriteFailed);
        return false;
    }
    // Decided on the token: a deployment tool starts installers as SYSTEM.
    const std::optional<std::string> tokenUser = tokenUser_();
    const install::UserPlaces places = install::PlacesForTokenUser(tokenUser.value_or(""));
    if (places.desktop == install::UserPlaces::Desktop::AllUsers)
        install::LogLine("the installer runs as the local system account (" + tokenUser.value_or("") +
                         "): the desktop shortcut goes to the all-users desktop, no Quick Launch shortcut is "
                         "made and the product is not started");
    else if (!tokenUser)
        install::LogLine("failure: the installer's token user could not be read: its places are a user's");
    if (options.silent) {
        SetExitCode(app::RunSilentInstall(options, places));
        return false;
    }
    install::InstallSettings settings{{}, places};
    if (!app::OwnResourcesAreWhole(settings.release)) {
        framework::u8::MessageBox(nullptr, app::texts::kDamaged, app::texts::kProductName, MB_OK | MB_ICONERROR);
        SetExitCode(app::kExitDamaged);
        return false;
    }
    CMYSKIN2Dlg dialog(std::move(settings));
    const INT_PTR shown = dialog.RunModal(nullptr);
    if (shown == -1 && !dialog.Damaged()) install::LogFailure("the main dialog could not be made", GetLastError());
    if (shown == -1 || dialog.Damaged()) {
        framework::u8::MessageBox(nullptr, app::texts::kDamaged, app::texts::kProductName, MB_OK | MB_ICONERROR);
        SetExitCode(app::kExitDamaged);
    } else {
        SetExitCode(dialog.ExitCode());
    }
    return false;
}
