// Kelvo Setup. For now: the welcome page of the skin (or the page whose
// index is given on the command line, for looking at the artwork).
#include <windows.h>

#include <cstdlib>

#include "WelcomeWindow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const int page = commandLine && *commandLine ? std::atoi(commandLine) : 0;
    WelcomeWindow window;
    if (!window.Create(instance, page)) return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
