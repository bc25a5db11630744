// The base of every window and dialog of ours: one thunk takes the object
// pointer when the window is made, keeps it in the window, and hands each
// message to the object's HandleMessage as a typed Message.
#pragma once

#include <windows.h>

namespace framework {

struct Message {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;  // what the handler answers, when it handles
    int X() const { return static_cast<short>(LOWORD(lParam)); }
    int Y() const { return static_cast<short>(HIWORD(lParam)); }
};

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return hwnd_; }
    explicit operator bool() const { return hwnd_ != nullptr; }

    // Destroys the window if it still exists (a child may already be gone
    // with its parent).
    void Destroy();
    void Show(int command = SW_SHOW) const { ShowWindow(hwnd_, command); }
    void Hide() const { ShowWindow(hwnd_, SW_HIDE); }
    bool Post(UINT id, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return PostMessageW(hwnd_, id, wParam, lParam) != FALSE;
    }

    // Registers (once) a window class whose procedure is the thunk.
    static bool RegisterClass(HINSTANCE instance, const char* name, HCURSOR cursor = nullptr);

protected:
    // Creates a window of a class registered above, bound to this object.
    bool CreateFromClass(DWORD exStyle, const char* className, const char* text, DWORD style,
                         const RECT& rect, HWND parent, UINT_PTR id);
    // True when handled: m.result is the answer. False gives the default
    // after the handler: DefWindowProc for a window, the dialog manager's
    // own handling for a dialog.
    virtual bool HandleMessage(Message& m) = 0;
    // A window's default handling now, for a handler that acts after it.
    LRESULT Default(const Message& m);
    // Called once the window is gone (WM_NCDESTROY).
    virtual void OnFinalMessage() {}

    static LRESULT CALLBACK WindowThunk(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogThunk(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam);
    // The object a dialog being created binds to, taken by its first message:
    // the dialog procedure never sees WM_NCCREATE or WM_CREATE.
    static thread_local Window* creating_;

    HWND hwnd_ = nullptr;
    bool isDialog_ = false;
};

}  // namespace framework
