// The DPI a window is shown at. Per-monitor awareness is declared in the
// manifest; the functions that need Windows 10 are looked up at run time so
// that the installer still starts on older systems (system DPI there).
#pragma once

#include <windows.h>

namespace framework {

constexpr int kDefaultDpi = 96;

// The window's DPI (GetDpiForWindow), else the system's (LOGPIXELSY).
int WindowDpi(HWND hwnd);

// Dialogs of a per-monitor process are resized and relaid by Windows when
// their DPI changes; a skinned dialog places everything itself.
void KeepDialogLayout(HWND dialog);

// WM_DPICHANGED where the headers lack it.
constexpr UINT kDpiChangedMessage = 0x02E0;

}  // namespace framework
