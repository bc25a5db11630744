#include "CMYSKIN2App.h"

#include <windows.h>

#include <commctrl.h>

#include "CMYSKIN2Dlg.h"
#include "ExitCodes.h"
#include "InstallJournal.h"
#include "InstallLog.h"
#include "SetupOptions.h"
#include "SilentInstall.h"
#include "OwnResources.h"
#include "SetupTexts.h"
#include "DllSearch.h"

namespace {

// comctl32 is no KnownDLL: looked up in the system folder, not imported.
void InitCommonControlsFromSystem() {
    HMODULE comctl = framework::LoadSystemDll("comctl32.dll");
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = comctl ? reinterpret_cast<InitFn>(
                             reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")))
                       : nullptr;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    if (init) init(&controls);
}

}  // namespace

bool CMYSKIN2App::InitInstance() {
    const install::SetupOptions options = install::ParseSetupOptions(install::ArgumentsOf(GetCommandLineA()));
    if (options.log && !install::OpenInstallLog(*options.log)) {
        if (!options.silent) MessageBoxA(nullptr, app::texts::kUsage, app::texts::kProductName, MB_OK);
        SetExitCode(app::kExitWriteFailed);
        return false;
    }
    if (!options.Valid() || options.usage) {
        if (!options.Valid()) install::LogLine("command line refused: " + options.error);
        if (!options.silent || options.usage)
            MessageBoxA(nullptr, app::texts::kUsage, app::texts::kProductName, MB_OK | MB_ICONINFORMATION);
        SetExitCode(options.Valid() ? app::kExitInstalled : app::kExitBadCommandLine);
        return false;
    }
    // A killed install is undone before anything else looks at the machine,
    // unless another installer is running: the journal may be its own.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "KelvoSetupRunning");
    const bool alone = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    running_.Reset(mutex);
    if (!alone)
        install::LogLine("another installer is running: a journal left on the machine is not touched");
    else if (install::RecoverInterruptedInstall())
        install::LogLine("an interrupted install was undone");
    if (options.silent) {
        SetExitCode(app::RunSilentInstall(options));
        return false;
    }
    InitCommonControlsFromSystem();
    // "RichEdit20A", the class of two controls of the main template.
    const bool richEdit = framework::LoadSystemDll("riched20.dll") != nullptr;
    if (!richEdit) install::LogFailure("riched20.dll not loaded", GetLastError());
    if (!richEdit || !app::OwnResourcesAreWhole()) {
        MessageBoxA(nullptr, app::texts::kDamaged, app::texts::kProductName, MB_OK | MB_ICONERROR);
        SetExitCode(app::kExitDamaged);
        return false;
    }
    CMYSKIN2Dlg dialog;
    const INT_PTR shown = dialog.RunModal(nullptr);
    if (shown == -1 && !dialog.Damaged()) install::LogFailure("the main dialog could not be made", GetLastError());
    if (shown == -1 || dialog.Damaged()) {
        MessageBoxA(nullptr, app::texts::kDamaged, app::texts::kProductName, MB_OK | MB_ICONERROR);
        SetExitCode(app::kExitDamaged);
    } else {
        SetExitCode(dialog.ExitCode());
    }
    return false;
}
