#include "ZyStatci.h"

#include "InstallFileList.h"
#include "InstallPreflight.h"
#include "ResourceIds.h"
#include "SkinEngineOwner.h"

bool ZyStatci::Create(HWND parent) {
    constexpr UINT_PTR kHostId = 0xFFFF;
    return StaticControl::Create("", WS_VISIBLE | WS_CLIPCHILDREN | SS_NOTIFY, RECT{0, 0, 500, 450}, parent,
                                 kHostId);
}

bool ZyStatci::OnMessage(framework::Message& m) {
    app::HintBuffer hint;
    switch (m.id) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd_, &ps);
        engine_->PaintWindow(hwnd_);
        EndPaint(hwnd_, &ps);
        return true;
    }
    case WM_ERASEBKGND:
        m.result = FALSE;  // the skin paints every pixel
        return true;
    case WM_MOUSEMOVE:
        engine_->MouseEvent(hwnd_, m.X(), m.Y(), pressed_ ? 1 : 0, hint.text);
        if (pressHit_ == 0 && pressed_) DragMainWindow(m.X(), m.Y());
        return false;
    case WM_LBUTTONUP:
        engine_->MouseEvent(hwnd_, m.X(), m.Y(), 0, hint.text);
        pressed_ = false;
        ReleaseCapture();
        return false;
    case WM_LBUTTONDOWN:
        return OnPress(m.X(), m.Y());
    default:
        return false;
    }
}

// True when the press is handled whole (the preflight stopped it).
bool ZyStatci::OnPress(int x, int y) {
    app::HintBuffer hint;
    pressHit_ = engine_->MouseEvent(hwnd_, x, y, 1, hint.text);
    pressed_ = true;
    SetCapture(hwnd_);
    if (pressHit_ == 0) dragAnchor_ = {x, y};
    if (pressHit_ == IDS_INSTALL) {
        // The preflight may ask; the press is over for the mouse.
        ReleaseCapture();
        pressed_ = false;
        if (app::RunInstallPreflight(hwnd_, owner_.MainHandle(), owner_.PathField(),
                                     install::InstallFileList()) != app::PreflightOutcome::Started)
            return true;
    }
    Dispatch(pressHit_);
    return false;
}

void ZyStatci::Dispatch(int pressHit) {
    HWND main = owner_.MainHandle();
    switch (pressHit) {
    case IDS_BROWSE:
        PostMessageA(main, WM_BROWSE_FOLDER, 0, 0);
        break;
    case IDS_ACCEPT:
        if (owner_.AgreementChecked()) {
            Hide();
            PostMessageA(main, WM_SHOW_OPTIONS, 0, 0);
        }
        break;
    case IDS_LICENCE_CANCEL:
        PostMessageA(main, WM_CLOSE, 0, 0);
        break;
    case IDS_CLOSE:
        // Beyond the welcome page the installer closes without asking.
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case IDS_MINIMISE:
        ShowWindow(main, SW_MINIMIZE);
        break;
    case IDS_FINISH:
        PostMessageA(main, WM_FINISH, 0, 0);
        break;
    case IDS_OPTIONS_CANCEL:
    case IDS_WELCOME_CANCEL:
        PostMessageA(main, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void ZyStatci::DragMainWindow(int x, int y) {
    // The host covers the main window exactly: its corner is the window's.
    RECT host{}, main{};
    GetWindowRect(hwnd_, &host);
    GetWindowRect(owner_.MainHandle(), &main);
    MoveWindow(owner_.MainHandle(), host.left + x - dragAnchor_.x, host.top + y - dragAnchor_.y,
               main.right - main.left, main.bottom - main.top, TRUE);
}
