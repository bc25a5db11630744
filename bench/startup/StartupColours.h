// What the start-up bench waits for on the screen.
#pragma once

#include <windows.h>

namespace startup {

// The bare window's client, all of it.
constexpr COLORREF kBareColour = RGB(0x20, 0xA0, 0x60);

// The welcome page's blue header at client (250,30), sampled from a
// screenshot of the installer; it is there once the page has been painted.
constexpr POINT kSetupProbe = {250, 30};
constexpr COLORREF kSetupColour = RGB(57, 141, 246);

constexpr int kTolerance = 8;  // per channel

}  // namespace startup
