// A static control of our own: a child window that draws itself and, like
// the system's static control, lets the mouse through to the window beneath
// unless it has the notify style.
#pragma once

#include "Window.h"

namespace framework {

class StaticControl : public Window {
public:
    static constexpr const char* kClassName = "KelvoStatic";

    // A child of parent; SS_NOTIFY in style makes it take the mouse.
    bool Create(const char* text, DWORD style, const RECT& rect, HWND parent, UINT_PTR id);

protected:
    // Sees every message; the mouse-through rule applies to what it leaves.
    bool HandleMessage(Message& m) override;
    virtual bool OnMessage(Message& m) = 0;
};

}  // namespace framework
