#include "CAboutDlg.h"

#include "ResourceIds.h"
#include "SkinEngineOwner.h"

CAboutDlg::CAboutDlg(DllApp* engine) : Dialog(IDD_CONFIRM_QUIT), engine_(engine) {}

bool CAboutDlg::OnInitDialog() {
    // The page sizes the box; it stands centred over the installer.
    engine_->AttachPage(hwnd_, PAGE_CONFIRM);
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    RECT box{}, over{};
    GetWindowRect(hwnd_, &box);
    if (owner && GetWindowRect(owner, &over)) {
        const int width = box.right - box.left, height = box.bottom - box.top;
        SetWindowPos(hwnd_, nullptr, over.left + (over.right - over.left - width) / 2,
                     over.top + (over.bottom - over.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return true;
}

bool CAboutDlg::HandleMessage(framework::Message& m) {
    app::HintBuffer hint;
    switch (m.id) {
    case WM_PAINT:
        app::PaintSkinned(engine_, hwnd_);
        return true;
    case WM_ERASEBKGND:
        m.result = TRUE;  // the skin paints every pixel
        return true;
    case WM_LBUTTONDOWN:
        OnPress(m.X(), m.Y());
        return false;
    case WM_MOUSEMOVE:
        engine_->MouseEvent(hwnd_, m.X(), m.Y(), pressed_ ? 1 : 0, hint.text);
        if (pressHit_ == 0 && pressed_) {
            RECT r{};
            GetWindowRect(hwnd_, &r);
            MoveWindow(hwnd_, r.left + m.X() - dragAnchor_.x, r.top + m.Y() - dragAnchor_.y, r.right - r.left,
                       r.bottom - r.top, TRUE);
        }
        return false;
    case WM_LBUTTONUP:
        engine_->MouseEvent(hwnd_, m.X(), m.Y(), 0, hint.text);
        pressed_ = false;
        return false;
    case WM_DESTROY:
        engine_->DetachWindow(hwnd_);
        return false;
    default:
        return HandleDialogMessage(m);
    }
}

void CAboutDlg::OnPress(int x, int y) {
    app::HintBuffer hint;
    pressHit_ = engine_->MouseEvent(hwnd_, x, y, 1, hint.text);
    pressed_ = true;
    if (pressHit_ == 0) dragAnchor_ = {x, y};
    if (pressHit_ == IDS_CONFIRM_OK) {
        PostMessageA(GetWindow(hwnd_, GW_OWNER), WM_CLOSE, 0, 0);
        PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    } else if (pressHit_ == IDS_CONFIRM_CANCEL) {
        PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    }
}
