/*
 * Binds window handles to C++ objects and routes their messages. A window receives its object
 * through the creation parameter at WM_NCCREATE, a dialog through creating_ at its first message,
 * so creating_ must be set on the same thread before the dialog is made. Both thunks keep the
 * pointer in a window property and look it up for each message. At WM_NCDESTROY they unbind the
 * two and call OnFinalMessage last.
 */
#include "Window.h"

#include <utility>

#include "Text.h"

namespace framework {

thread_local Window* Window::creating_ = nullptr;

namespace {

constexpr wchar_t kObjectProperty[] = L"KelvoWindowObject";

Window* ObjectOf(HWND hwnd) { return static_cast<Window*>(GetPropW(hwnd, kObjectProperty)); }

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
        // With the property gone, the messages sent during destruction find no object, so
        // OnFinalMessage is not called on this path.
        RemovePropW(hwnd, kObjectProperty);
        DestroyWindow(hwnd);
    }
}

void Window::Destroy() {
    // Unlike in the destructor, the object is still bound here, so its handlers see WM_DESTROY and
    // WM_NCDESTROY.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

bool Window::RegisterClass(HINSTANCE instance, const char* name, HCURSOR cursor) {
    const std::wstring className = Wide(name);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class that already exists is kept as it is, and the cursor passed in is then ignored.
    if (GetClassInfoExW(instance, className.c_str(), &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowThunk;
    wc.hInstance = instance;
    wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = className.c_str();
    return RegisterClassExW(&wc) != 0;
}

bool Window::CreateFromClass(DWORD exStyle, const char* className, const char* text, DWORD style,
                             const RECT& rect, HWND parent, UINT_PTR id) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    CreateWindowExW(exStyle, Wide(className).c_str(), Wide(text).c_str(), style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), instance, this);
    // The thunk sets hwnd_ at WM_NCCREATE, during the call above, and clears it if the window is
    // destroyed again before creation ends.
    return hwnd_ != nullptr;
}

LRESULT Window::Default(const Message& m) { return DefWindowProcW(hwnd_, m.id, m.wParam, m.lParam); }

LRESULT CALLBACK Window::WindowThunk(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
    if (id == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            SetPropW(hwnd, kObjectProperty, self);
        }
    }
    Window* self = ObjectOf(hwnd);
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE has bound an object.
    if (!self) return DefWindowProcW(hwnd, id, wParam, lParam);
    Message m{id, wParam, lParam};
    const LRESULT r = self->HandleMessage(m) ? m.result : DefWindowProcW(hwnd, id, wParam, lParam);
    if (id == WM_NCDESTROY) {
        RemovePropW(hwnd, kObjectProperty);
        self->hwnd_ = nullptr;
        // The answer is already in r and self is not touched afterwards, so an override may delete
        // the object here.
        self->OnFinalMessage();
    }
    return r;
}

INT_PTR CALLBACK Window::DialogThunk(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
    Window* self = ObjectOf(hwnd);
    if (!self && creating_) {
        self = creating_;
        // Cleared at once, so that another dialog opened while this one handles its messages does
        // not bind to the same object.
        creating_ = nullptr;
        self->hwnd_ = hwnd;
        self->isDialog_ = true;
        SetPropW(hwnd, kObjectProperty, self);
    }
    if (!self) return FALSE;
    Message m{id, wParam, lParam};
    const bool handled = self->HandleMessage(m);
    if (id == WM_NCDESTROY) {
        RemovePropW(hwnd, kObjectProperty);
        self->hwnd_ = nullptr;
        self->OnFinalMessage();
        return FALSE;
    }
    if (!handled) return FALSE;
    if (AnswersDirectly(id)) return static_cast<INT_PTR>(m.result);
    // The dialog manager returns this stored value to the sender when the procedure answers TRUE.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, m.result);
    return TRUE;
}

}  // namespace framework
