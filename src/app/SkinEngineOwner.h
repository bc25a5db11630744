// The skin engine is freed through its Release, never deleted.
#pragma once

#include "DllApp.h"
#include "UniqueOwner.h"

namespace app {

struct SkinEngineTraits {
    using Handle = DllApp*;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { h->Release(); }
};
using SkinEngineOwner = framework::UniqueOwner<SkinEngineTraits>;

// The skin engine as getPointer makes it, with the fade overlay's picture
// file (none for the installer, which reads nothing from its current
// directory: it runs elevated from wherever it was downloaded).
DllApp* CreateSkinEngine(const char* layout, unsigned long layoutLength, const char* registry,
                         unsigned long registryLength, const char* overlayFile);

// A MouseEvent hint buffer; the wizard does not use the hint.
struct HintBuffer {
    char text[kHintTextBytes] = {};
};

// WM_PAINT of a window the skin draws whole.
inline void PaintSkinned(DllApp* engine, HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (engine) engine->PaintWindow(hwnd);
    EndPaint(hwnd, &ps);
}

}  // namespace app
