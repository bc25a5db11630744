/*
 * Passes a window's mouse to the skin engine and, after a press that hit no button, moves a window
 * along until the release.
 */
#include "SkinMouse.h"

#include "SkinEngineOwner.h"

namespace app {

int SkinMouse::Press(DllApp* engine, HWND hwnd, int x, int y) {
    HintBuffer hint;
    hit_ = engine->MouseEvent(hwnd, x, y, 1, hint.text);
    pressed_ = true;
    if (hit_ == 0) anchor_ = {x, y};
    return hit_;
}

void SkinMouse::Move(DllApp* engine, HWND hwnd, int x, int y, HWND dragged) {
    HintBuffer hint;
    engine->MouseEvent(hwnd, x, y, pressed_ ? 1 : 0, hint.text);
    if (hit_ != 0 || !pressed_) return;
    // Pressed at (30, 10) and now at (35, 12), the corner is client point (5, 2), so the window
    // shifts by that much.
    POINT corner{x - anchor_.x, y - anchor_.y};
    ClientToScreen(hwnd, &corner);
    RECT r{};
    GetWindowRect(dragged, &r);
    MoveWindow(dragged, corner.x, corner.y, r.right - r.left, r.bottom - r.top, TRUE);
}

void SkinMouse::Release(DllApp* engine, HWND hwnd, int x, int y) {
    HintBuffer hint;
    engine->MouseEvent(hwnd, x, y, 0, hint.text);
    pressed_ = false;
}

}  // namespace app
