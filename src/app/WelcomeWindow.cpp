/*
 * Runs one skin page in a window of its own. Create makes the engine before the window, because
 * messages already arrive while the window is being made, and hands the object to Thunk, which
 * ties it to the window handle and passes messages on to Handle. Handle feeds paint, size and
 * mouse to the engine and gives a pressed button to OnButton. Destroying the window releases the
 * engine and posts the quit message.
 */
#include "WelcomeWindow.h"

#include <windowsx.h>

#include "Resources.h"

namespace {

constexpr char kClassName[] = "KelvoSetupWindow";

}  // namespace

bool WelcomeWindow::Create(HINSTANCE instance, int pageIndex) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Thunk;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(128));
    wc.lpszClassName = kClassName;
    RegisterClassExA(&wc);

    framework::ResourceBytes layout, registry;
    framework::FindResourceBytes(instance, 129, "xml", layout);
    framework::FindResourceBytes(instance, 130, "xml", registry);
    engine_ = getPointer(reinterpret_cast<const char*>(layout.data), static_cast<unsigned long>(layout.size),
                         reinterpret_cast<const char*>(registry.data), static_cast<unsigned long>(registry.size));
    if (!engine_) return false;

    hwnd_ = CreateWindowExA(WS_EX_APPWINDOW, kClassName, "Kelvo", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                            511, 401, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;
    engine_->AttachPage(hwnd_, pageIndex);
    // The page gives the size; the window opens centred on the screen.
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd_, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_SHOWWINDOW);
    return true;
}

LRESULT CALLBACK WelcomeWindow::Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<WelcomeWindow*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        // Messages reach Handle before CreateWindowExA returns, and it works on hwnd_, so the
        // handle is stored here already.
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WelcomeWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // self was read before this, so Handle still gets this last message.
    if (msg == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    return self ? self->Handle(msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

void WelcomeWindow::OnButton(int id) {
    switch (id) {
    case 2001: ShowWindow(hwnd_, SW_MINIMIZE); break;
    case 2002:
    case 2005:
    case 2007:
    // Posted, so the press is handled to its end before the window and the engine go.
    case 1002: PostMessageA(hwnd_, WM_CLOSE, 0, 0); break;
    default: break;  // the wizard's buttons act once the wizard exists
    }
}

LRESULT WelcomeWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    char hint[kHintTextBytes] = {};
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd_, &ps);
        if (engine_) engine_->PaintWindow(hwnd_);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_SIZE:
        if (engine_) engine_->ResizeWindow(hwnd_);
        break;
    case WM_LBUTTONDOWN: {
        pressed_ = true;
        const int id = engine_ ? engine_->MouseEvent(hwnd_, x, y, 1, hint) : 0;
        if (id == 0) {
            // A press on no control drags the window.
            ReleaseCapture();
            // Windows moves the window inside this call and takes the button-up itself; no
            // WM_LBUTTONUP is left to clear pressed_, so the next line does.
            SendMessageA(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            pressed_ = false;
        } else {
            OnButton(id);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        pressed_ = false;
        if (engine_) engine_->MouseEvent(hwnd_, x, y, 0, hint);
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd_, 0};
            // Windows reports one leave per request, so the first move after a leave asks again; a
            // refused request is retried on the next move.
            tracking_ = TrackMouseEvent(&tme) != FALSE;
        }
        // Both must hold: a press that began in this window and a button still down, since a
        // release outside the window is not seen here.
        if (engine_) engine_->MouseEvent(hwnd_, x, y, pressed_ && (wp & MK_LBUTTON) ? 1 : 0, hint);
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (engine_) engine_->MouseEvent(hwnd_, 0, 0, 0, hint);
        return 0;
    case WM_DESTROY:
        if (engine_) engine_->Release();
        // WM_NCDESTROY still comes after this; the null keeps later messages off the released
        // engine.
        engine_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd_, msg, wp, lp);
}
