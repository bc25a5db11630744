// The mouse on a window the skin draws: the engine lights and presses its
// buttons, a press on no button drags a window. The main window, the page
// hosts and the confirmation box all follow it.
#pragma once

#include <windows.h>

#include "DllApp.h"

namespace app {

class SkinMouse {
public:
    // The button a press hit, 0 for none (the press then anchors a drag).
    int Press(DllApp* engine, HWND hwnd, int x, int y);
    // Hover and pressed pictures; while a drag runs, `dragged` moves so
    // that the pressed point stays under the mouse. hwnd's client corner
    // must be dragged's window corner (frameless windows, a host covering
    // its window).
    void Move(DllApp* engine, HWND hwnd, int x, int y, HWND dragged);
    void Release(DllApp* engine, HWND hwnd, int x, int y);
    // The press is over without a release (a message box took the mouse).
    void Forget() { pressed_ = false; }
    int Hit() const { return hit_; }

private:
    bool pressed_ = false;
    int hit_ = 0;
    POINT anchor_{};
};

}  // namespace app
