/*
 * Asks for confirmation in a dialog whose buttons are drawn by the skin engine instead of being
 * real controls. The window is attached to the engine as PAGE_CONFIRM while it initialises and
 * detached on WM_DESTROY. Mouse hits, Space and a posted WM_SKIN_ACTIVATE all end in Press, which
 * answers by posting WM_CLOSE. Tab moves the focus mark, and focus_ remembers the item that Space
 * will press.
 */
#include "CAboutDlg.h"

#include "Dpi.h"
#include "ControlNames.h"
#include "PageOrder.h"
#include "Text.h"
#include "ResourceIds.h"
#include "SkinEngineOwner.h"

CAboutDlg::CAboutDlg(DllApp* engine) : Dialog(IDD_CONFIRM_QUIT), engine_(engine) {}

bool CAboutDlg::OnInitDialog() {
    // The page sizes the box; it stands centred over the installer.
    framework::KeepDialogLayout(hwnd_);
    SetWindowTextW(hwnd_, framework::Wide(names::kConfirmCaption).c_str());
    engine_->AttachPage(hwnd_, PAGE_CONFIRM);
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    RECT box{}, over{};
    GetWindowRect(hwnd_, &box);
    if (owner && GetWindowRect(owner, &over)) {
        const int width = box.right - box.left, height = box.bottom - box.top;
        // Half of the spare width goes to each side: an owner spanning 100 to 700 and a box 300
        // wide give 100 + (600 - 300) / 2 = 250. A box wider than its owner gets a negative offset
        // and overhangs both sides.
        SetWindowPos(hwnd_, nullptr, over.left + (over.right - over.left - width) / 2,
                     over.top + (over.bottom - over.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    FocusItem(app::OrderOf(PAGE_CONFIRM).main);
    return false;  // the focus is set
}

int CAboutDlg::ShownPage() const { return PAGE_CONFIRM; }

HWND CAboutDlg::PageWindow(int page) const { return page == PAGE_CONFIRM ? hwnd_ : nullptr; }

// Posted, not sent, so the caller returns before Press runs from the message loop.
void CAboutDlg::Activate(int id) { PostMessageW(hwnd_, WM_SKIN_ACTIVATE, static_cast<WPARAM>(id), 0); }

void CAboutDlg::FocusItem(int id) {
    focus_ = id;
    engine_->SetFocusControl(hwnd_, id);
    SetFocus(hwnd_);
    framework::NotifyAccessible(EVENT_OBJECT_FOCUS, hwnd_, reader_.ChildOf(id));
}

bool CAboutDlg::PreTranslateMessage(MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.hwnd != hwnd_) return false;
    if (msg.wParam == VK_TAB) {
        // GetKeyState is negative while Shift is down, so plain Tab goes forward and Shift+Tab
        // back.
        FocusItem(app::NextInOrder(app::OrderOf(PAGE_CONFIRM), focus_, GetKeyState(VK_SHIFT) >= 0));
        return true;
    }
    if (msg.wParam == VK_SPACE && focus_ != 0) {
        Press(focus_);
        return true;
    }
    return false;  // Return and Escape: the dialog manager goes back to the installer
}

bool CAboutDlg::HandleMessage(framework::Message& m) {
    switch (m.id) {
    case WM_PAINT:
        app::PaintSkinned(engine_, hwnd_);
        return true;
    case WM_ERASEBKGND:
        m.result = TRUE;  // the skin paints every pixel
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // the dialog class has CS_DBLCLKS: a quick second press is a press
        OnPress(m.X(), m.Y());
        return false;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture; the press state is dropped when that is
        // another window or none.
        if (reinterpret_cast<HWND>(m.lParam) != hwnd_) mouse_.Forget();
        return false;
    case WM_MOUSEMOVE:
        mouse_.Move(engine_, hwnd_, m.X(), m.Y(), hwnd_);
        return false;
    case WM_LBUTTONUP:
        mouse_.Release(engine_, hwnd_, m.X(), m.Y());
        return false;
    case WM_SKIN_ACTIVATE:
        Press(static_cast<int>(m.wParam));
        return true;
    case WM_GETOBJECT:
        return accessible_.Answer(hwnd_, m.wParam, m.lParam, reader_, &m.result);
    case WM_SETFOCUS:
        return true;  // the box holds the focus for its skin buttons
    case WM_DESTROY:
        accessible_.Disconnect();
        engine_->DetachWindow(hwnd_);
        return false;
    default:
        return HandleDialogMessage(m);
    }
}

void CAboutDlg::OnPress(int x, int y) { Press(mouse_.Press(engine_, hwnd_, x, y)); }

void CAboutDlg::Press(int hit) {
    if (hit == IDS_CONFIRM_OK) {
        // Both closes are posted, so this press is handled to its end before either window acts on
        // its own.
        PostMessageW(GetWindow(hwnd_, GW_OWNER), WM_CLOSE, 0, 0);
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    } else if (hit == IDS_CONFIRM_CANCEL) {
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
}
