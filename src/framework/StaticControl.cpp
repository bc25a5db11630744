/*
 * Shows how creation and hit testing work: the window class is registered before the first window
 * is made, and a derived class sees each message before the hit-test rule.
 */
#include "StaticControl.h"

namespace framework {

bool StaticControl::Create(const char* text, DWORD style, const RECT& rect, HWND parent, UINT_PTR id) {
    if (!RegisterClass(GetModuleHandleW(nullptr), kClassName)) return false;
    return CreateFromClass(0, kClassName, text, style | WS_CHILD, rect, parent, id);
}

bool StaticControl::HandleMessage(Message& m) {
    if (OnMessage(m)) return true;
    // The style is read at each hit test, so setting SS_NOTIFY later takes effect at once.
    if (m.id == WM_NCHITTEST && (GetWindowLongW(hwnd_, GWL_STYLE) & SS_NOTIFY) == 0) {
        m.result = HTTRANSPARENT;
        return true;
    }
    return false;
}

}  // namespace framework
