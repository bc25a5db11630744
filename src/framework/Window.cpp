#include "Window.h"

#include <utility>

namespace framework {

thread_local Window* Window::creating_ = nullptr;

namespace {

constexpr char kObjectProperty[] = "KelvoWindowObject";

Window* ObjectOf(HWND hwnd) { return static_cast<Window*>(GetPropA(hwnd, kObjectProperty)); }

// Dialog messages whose answer is the procedure's own return value rather
// than DWLP_MSGRESULT.
bool AnswersDirectly(UINT id) {
    switch (id) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        return true;
    default:
        return false;
    }
}

}  // namespace

Window::~Window() {
    // Too late for this object's handlers (the derived parts are gone): the
    // window is let go first and then destroyed with the default handling.
    if (hwnd_ && IsWindow(hwnd_)) {
        HWND hwnd = std::exchange(hwnd_, nullptr);
        RemovePropA(hwnd, kObjectProperty);
        DestroyWindow(hwnd);
    }
}

void Window::Destroy() {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

bool Window::RegisterClass(HINSTANCE instance, const char* name, HCURSOR cursor) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(instance, name, &existing)) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowThunk;
    wc.hInstance = instance;
    wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0;
}

bool Window::CreateFromClass(DWORD exStyle, const char* className, const char* text, DWORD style,
                             const RECT& rect, HWND parent, UINT_PTR id) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    CreateWindowExA(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), instance, this);
    return hwnd_ != nullptr;
}

LRESULT Window::Default(const Message& m) { return DefWindowProcA(hwnd_, m.id, m.wParam, m.lParam); }

LRESULT CALLBACK Window::WindowThunk(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
    if (id == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            SetPropA(hwnd, kObjectProperty, self);
        }
    }
    Window* self = ObjectOf(hwnd);
    if (!self) return DefWindowProcA(hwnd, id, wParam, lParam);
    Message m{id, wParam, lParam};
    const LRESULT r = self->HandleMessage(m) ? m.result : DefWindowProcA(hwnd, id, wParam, lParam);
    if (id == WM_NCDESTROY) {
        RemovePropA(hwnd, kObjectProperty);
        self->hwnd_ = nullptr;
        self->OnFinalMessage();
    }
    return r;
}

INT_PTR CALLBACK Window::DialogThunk(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
    Window* self = ObjectOf(hwnd);
    if (!self && creating_) {
        self = creating_;
        creating_ = nullptr;
        self->hwnd_ = hwnd;
        self->isDialog_ = true;
        SetPropA(hwnd, kObjectProperty, self);
    }
    if (!self) return FALSE;
    Message m{id, wParam, lParam};
    const bool handled = self->HandleMessage(m);
    if (id == WM_NCDESTROY) {
        RemovePropA(hwnd, kObjectProperty);
        self->hwnd_ = nullptr;
        self->OnFinalMessage();
        return FALSE;
    }
    if (!handled) return FALSE;
    if (AnswersDirectly(id)) return static_cast<INT_PTR>(m.result);
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, m.result);
    return TRUE;
}

}  // namespace framework
