// Helpers for the skin tests under Wine: a plain window to bind, the skin
// resources of this test program, pixel reads and the blending rules the
// expected values are computed with.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "GdiOwners.h"
#include "KitImage.h"
#include "SkinEngine.h"

namespace skin_test {

class TestWindow {
public:
    explicit TestWindow(HWND parent = nullptr);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND Get() const { return hwnd_; }

private:
    HWND hwnd_;
};

std::string Resource(int id, const char* type);

struct EngineDeleter {
    void operator()(DllApp* e) const { e->Release(); }
};
using EnginePtr = std::unique_ptr<skin::SkinEngine, EngineDeleter>;

// The engine over the shipped skin (or the given documents).
EnginePtr ShippedEngine();
EnginePtr EngineFrom(const std::string& layout, const std::string& registry, int* registryErrors = nullptr);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);
Rgb FromColorRef(COLORREF c);
Rgb Pixel(const kit::Surface& s, int x, int y);
bool Near(const Rgb& a, const Rgb& b, int tolerance = 2);

// src over dst by src's own alpha, and a constant-alpha blend.
Rgb Over(const kit::Bgra& src, const Rgb& dst);
Rgb Blend(const Rgb& src, const Rgb& dst, int alpha);

// The shipped background picture (resource 149) as the canvas shows it.
// One page of the shipped skin bound to a window of its own; page 0, which
// owns the canvas, is bound first as the installer does.
struct BoundPage {
    EnginePtr engine = ShippedEngine();
    TestWindow window;
    skin::mainWindow* page = nullptr;
    explicit BoundPage(int index);
};

const kit::KitImage& ShippedBackground();
Rgb CanvasPixel(int x, int y);
// What the frame makes of a pixel that shows `under`.
Rgb Framed(const Rgb& under, int x, int y, int width, int height);

// Writes a PNG of the surface into the build tree's screenshot folder.
void SaveScreenshot(const kit::Surface& s, const std::string& name);

}  // namespace skin_test
