// Until the wizard exists, the setup program shows one skin page in a
// borderless window and forwards paint, size and mouse to the engine.
#pragma once

#include <windows.h>

#include "DllApp.h"

class WelcomeWindow {
public:
    // Creates and shows the window bound to the page; false when the skin
    // resources do not load.
    bool Create(HINSTANCE instance, int pageIndex);
    HWND Handle() const { return hwnd_; }

private:
    static LRESULT CALLBACK Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void OnButton(int id);

    HWND hwnd_ = nullptr;
    DllApp* engine_ = nullptr;
    bool pressed_ = false;
    bool tracking_ = false;
};
