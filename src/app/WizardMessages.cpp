// The main window's messages: the mouse on the welcome page, dragging, the
// wizard's private messages and the tear-down.
#include <shlobj.h>

#include "CAboutDlg.h"
#include "CMYSKIN2Dlg.h"
#include "Dpi.h"
#include "ExitCodes.h"
#include "FinishInstall.h"
#include "InstallDefaults.h"
#include "journal/InstallJournal.h"
#include "paths/PreflightRules.h"
#include "settings/ProductNames.h"
#include "ResourceIds.h"
#include "shell/StartProduct.h"
#include "SetupTexts.h"
#include "Utf8Api.h"

namespace {

constexpr UINT_PTR kWatchTimerId = 7;
constexpr UINT kWatchPeriodMs = 50;

}  // namespace

bool CMYSKIN2Dlg::HandleMessage(framework::Message& m) {
    app::HintBuffer hint;
    switch (m.id) {
    case WM_PAINT:
        Paint();
        return true;
    case WM_QUERYDRAGICON:
        m.result = reinterpret_cast<LRESULT>(icon_);
        return true;
    case WM_ERASEBKGND:
        m.result = FALSE;  // the skin paints every pixel
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // the dialog class has CS_DBLCLKS: a quick second press is a press
        return OnPress(m.X(), m.Y());
    case WM_CAPTURECHANGED:
        // A modal box took the mouse: its button-up never comes here.
        if (reinterpret_cast<HWND>(m.lParam) != hwnd_) mouse_.Forget();
        return false;
    case WM_MOUSEMOVE:
        OnMouseMove(m.X(), m.Y());
        return false;
    case WM_LBUTTONUP:
        if (engine_) mouse_.Release(engine_.Get(), hwnd_, m.X(), m.Y());
        ReleaseCapture();
        return false;
    case WM_MOUSELEAVE:
        // No control stays lit once the mouse has left.
        if (engine_) engine_.Get()->MouseEvent(hwnd_, 0, 0, 0, hint.text);
        trackLeave_ = true;
        return false;
    case WM_SIZE:
        if (engine_) engine_.Get()->ResizeWindow(hwnd_);  // the rounded region
        return false;
    case framework::kDpiChangedMessage:
        // Windows always gives the rectangle; a message without one is not Windows'.
        if (m.lParam) OnDpiChanged(HIWORD(m.wParam), *reinterpret_cast<const RECT*>(m.lParam));
        return true;
    case WM_SKIN_ACTIVATE:
        Press(static_cast<int>(m.wParam));
        return true;
    case WM_GETOBJECT:
        return accessible_.Answer(hwnd_, m.wParam, m.lParam, reader_, &m.result);
    case WM_SETFOCUS:
        // The dialog itself holds the focus for its skin button: the
        // dialog manager would hand it to the first check box.
        return skinFocus_ != 0 && PageWindow(ShownPage()) == hwnd_;
    case WM_BROWSE_FOLDER:
        BrowseFolder();
        return true;
    case WM_START_INSTALL:
        StartInstall();
        return true;
    case WM_PROGRESS_FULL:
        OnProgressFull();
        return true;
    case WM_SHOW_LICENCE:
        ShowLicence();
        return true;
    case WM_SHOW_OPTIONS:
        ShowOptionsPage();
        return true;
    case WM_CONFIRM_QUIT:
        ConfirmQuit();
        return true;
    case WM_FINISH:
        Finish();
        return true;
    case WM_TIMER:
        if (m.wParam != kWatchTimerId) return false;
        WatchInstall();
        return true;
    case WM_DESTROY:
        TearDown();
        return false;
    default:
        return HandleDialogMessage(m);
    }
}

void CMYSKIN2Dlg::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (engine_) engine_.Get()->PaintWindow(hwnd_);
    if (IsIconic(hwnd_)) {
        RECT r{};
        GetClientRect(hwnd_, &r);
        DrawIcon(dc, (r.right - GetSystemMetrics(SM_CXICON) + 1) / 2,
                 (r.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2, icon_);
    }
    EndPaint(hwnd_, &ps);
}

// True when the press is handled whole (Next that stops it).
bool CMYSKIN2Dlg::OnPress(int x, int y) {
    if (!engine_) return false;
    const int hit = mouse_.Press(engine_.Get(), hwnd_, x, y);
    SetCapture(hwnd_);
    return PressWelcome(hit);
}

bool CMYSKIN2Dlg::PressWelcome(int hit) {
    switch (hit) {
    case IDS_NEXT:
        if (!agreement_.Checked()) return true;
        if (ShowOptionsPage()) return true;
        break;
    case IDS_LICENCE_LINK:
        Post(WM_SHOW_LICENCE);
        break;
    case IDS_CLOSE:
        Post(WM_CONFIRM_QUIT);
        break;
    case IDS_WELCOME_CANCEL:
        Post(WM_CLOSE);
        break;
    case IDS_MINIMISE:
        ShowWindow(hwnd_, SW_MINIMIZE);
        break;
    default:
        break;
    }
    return false;
}

void CMYSKIN2Dlg::OnMouseMove(int x, int y) {
    if (!engine_) return;
    mouse_.Move(engine_.Get(), hwnd_, x, y, hwnd_);
    if (trackLeave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_HOVER, hwnd_, HOVER_DEFAULT};
        if (TrackMouseEvent(&track)) trackLeave_ = false;
    }
}

// True when the default directory is on drive D:.
bool CMYSKIN2Dlg::ShowOptionsPage() {
    agreement_.Hide();
    optionsHost_->Show();
    pathField_.Show();
    autoStart_.Show();
    autoStart_.SetParent(optionsHost_->Handle());
    const bool driveD = app::DriveDKeepsRights();
    pathField_.SetText(app::DefaultInstallDir());
    OnPageShown();
    return driveD;
}

void CMYSKIN2Dlg::BrowseFolder() {
    BROWSEINFOW browse{};
    browse.hwndOwner = hwnd_;
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (!chosen) return;  // cancelled: the field keeps its text
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(chosen, path)) pathField_.SetText(framework::Utf8(path));
    CoTaskMemFree(chosen);
}

void CMYSKIN2Dlg::StartInstall() {
    optionsHost_->Hide();
    progressHost_->Show();
    OnPageShown();
    progressBar_->StartTimer();
    slideshow_->StartTimer();
    // The worker gets its directory now and never asks the window again.
    job_ = std::make_shared<install::InstallJob>();
    job_->dir = GetInstallPath();
    job_->settings = settings_;
    job_->reporter = reporter_;
    job_->journal = std::move(journal_);
    job_->foldersMadeFrom = foldersMadeFrom_;
    installing_ = true;
    worker_ = install::StartInstallWorker(job_, &workerId_);
    watch_.Start(hwnd_, kWatchTimerId, kWatchPeriodMs);
}

// A run that failed (and is undone) or was cancelled ends the wizard with
// its exit code; one that succeeded waits for the bar.
void CMYSKIN2Dlg::WatchInstall() {
    if (!installing_ || !install::installDone.load(std::memory_order_acquire)) return;
    if (!job_->result.Succeeded()) {
        EndInstall(app::ExitCodeFor(job_->result));
    } else if (cancelling_) {
        // The last file was in place before the worker saw the cancel.
        if (job_->journal) job_->journal->RollBack();
        EndInstall(app::kExitCancelled);
    } else {
        watch_.Stop();
    }
}

void CMYSKIN2Dlg::EndInstall(int exitCode) {
    watch_.Stop();
    installing_ = false;
    exitCode_ = exitCode;
    // An undo that could not finish: the earlier files wait in the backup
    // folder for the next start, and the user is told where.
    if (job_ && job_->journal && job_->journal->Incomplete()) {
        exitCode_ = app::kExitWriteFailed;
        framework::u8::MessageBox(hwnd_, std::string(app::texts::kUndoIncomplete) + job_->journal->BackupFolder(),
                                  app::texts::kProductName, MB_OK | MB_ICONWARNING);
    }
    EndDialog(IDCANCEL);
}

void CMYSKIN2Dlg::OnCancel() {
    if (installing_)
        ConfirmCancelInstall();
    else
        Dialog::OnCancel();
}

void CMYSKIN2Dlg::ConfirmCancelInstall() {
    if (askingCancel_ || cancelling_) return;
    askingCancel_ = true;
    const bool yes = framework::u8::MessageBox(hwnd_, app::texts::kCancelQuestion, app::texts::kQuestionCaption,
                                               MB_YESNO | MB_ICONQUESTION) == IDYES;
    askingCancel_ = false;
    if (!installing_) return;  // the run failed and ended the wizard meanwhile
    if (!yes) {
        if (fullWhileAsking_) {
            fullWhileAsking_ = false;
            OnProgressFull();
        }
        return;
    }
    cancelling_ = true;
    job_->cancel.store(true, std::memory_order_relaxed);
    progressBar_->StopTimer();
    watch_.Start(hwnd_, kWatchTimerId, kWatchPeriodMs);
    WatchInstall();
}

void CMYSKIN2Dlg::EndWizard(app::PreflightStop why) {
    exitCode_ = why == app::PreflightStop::ProductRunning ? app::kExitProductRunning : app::kExitCancelled;
    Post(WM_CLOSE);
}

void CMYSKIN2Dlg::OnProgressFull() {
    if (!installing_ || cancelling_) return;
    if (askingCancel_) {
        fullWhileAsking_ = true;  // the answer decides
        return;
    }
    // Waits for the worker; a refused Run value fails the install, which
    // is then undone like any other failure.
    if (!install::FinishInstall(*this, settings_, job_.get()) && job_->result.Succeeded()) {
        job_->result.failure = install::InstallResult::Failure::Registry;
        job_->result.failedPath = std::string("HKLM\\") + install::kRunKey;
        if (job_->journal) job_->journal->RollBack();
    }
    if (!job_->result.Succeeded()) {
        EndInstall(app::ExitCodeFor(job_->result));
        return;
    }
    if (job_->journal) job_->journal->Commit();
    installing_ = false;
    watch_.Stop();
    exitCode_ = app::kExitInstalled;
    progressHost_->Hide();
    finishHost_->Show();
    OnPageShown();
}

void CMYSKIN2Dlg::ShowLicence() {
    FillLicence();
    licenceHost_->Show();
    licenceText_.Show();
    agreement_.SetParent(licenceHost_->Handle());
    OnPageShown();
}

void CMYSKIN2Dlg::ConfirmQuit() {
    CAboutDlg box(engine_.Get());
    box.RunModal(hwnd_);
}

void CMYSKIN2Dlg::Finish() {
    if (runNow_.Checked()) {
        const std::string dir = GetInstallPath();
        const std::string program = install::MainProgramOf(dir);
        const std::string folder = install::MainProgramFolderOf(dir);
        // Failing to start is not reported (the log has it): the installer closes anyway.
        install::StartProductAsUser(program, folder, settings_.places);
    }
    Post(WM_CLOSE);
}

void CMYSKIN2Dlg::TearDown() {
    // A worker still extracting is left to end with the process; its job,
    // the list and the resources outlive it.
    for (auto* host : {&optionsHost_, &progressHost_, &licenceHost_, &finishHost_}) {
        if (*host) (*host)->Destroy();
        host->reset();
    }
    if (slideshow_) slideshow_->Destroy();
    slideshow_.reset();
    if (progressBar_) progressBar_->Destroy();
    progressBar_.reset();
    accessible_.Disconnect();
    engine_.Reset();
    com_.reset();
}
