/*
 * Builds engines from this program's resources, binds pages to plain windows, and computes in
 * integer arithmetic the colours a composed page should show. CanvasPixel gives the background at
 * a point, Framed replays the frame blends over it, and Over adds a picture with alpha; tests
 * compare the result with what Pixel reads, often through Near. Pixel and SaveScreenshot both
 * flush GDI before they read the surface's memory.
 */
#include "SkinTestSupport.h"

#include <ostream>

#include "FrameGeometry.h"
#include "PngCodec.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace skin_test {

namespace {
constexpr char kClass[] = "KelvoSkinTestWindow";

void RegisterOnce() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // a second registration fails harmlessly
}
}  // namespace

TestWindow::TestWindow(HWND parent) {
    RegisterOnce();
    // WS_POPUP gives a window without borders, so its client area is the full 300 by 200. Neither
    // style includes WS_VISIBLE, so the window starts hidden.
    hwnd_ = CreateWindowExA(0, kClass, "skin test", parent ? WS_CHILD : WS_POPUP, 0, 0, 300, 200, parent, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
}

TestWindow::~TestWindow() { DestroyWindow(hwnd_); }

std::string Resource(int id, const char* type) {
    return framework::ResourceText(GetModuleHandleA(nullptr), static_cast<WORD>(id), type);
}

EnginePtr EngineFrom(const std::string& layout, const std::string& registry, int* registryErrors) {
    return EnginePtr(skin::SkinEngine::Create(layout.data(), layout.size(), registry.data(), registry.size(),
                                              [registryErrors] {
                                                  // The pointer is captured by value, so a counter
                                                  // passed in must live as long as the engine may call
                                                  // this.
                                                  if (registryErrors) ++*registryErrors;
                                              },
                                              "jianbian.png"));
}

EnginePtr ShippedEngine() { return EngineFrom(Resource(IDR_SKIN_LAYOUT, "xml"), Resource(IDR_IMAGE_REGISTRY, "xml")); }

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb FromColorRef(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

Rgb Pixel(const kit::Surface& s, int x, int y) {
    if (!s.Bits() || x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return {-1, -1, -1};
    // GDI batches drawing calls, so without a flush the memory may lack the latest ones. Pixels
    // are four bytes, blue first, with rows counted from the top.
    GdiFlush();
    const auto* p = static_cast<const uint8_t*>(s.Bits()) + (static_cast<size_t>(y) * static_cast<size_t>(s.Width()) + static_cast<size_t>(x)) * 4;
    return {p[2], p[1], p[0]};
}

bool Near(const Rgb& a, const Rgb& b, int t) {
    return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t;
}

Rgb Over(const kit::Bgra& s, const Rgb& d) {
    // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 is 38427 / 255, giving
    // 150.
    auto mix = [&](int c, int under) { return (c * s.a + under * (255 - s.a) + 127) / 255; };
    return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b)};
}

Rgb Blend(const Rgb& s, const Rgb& d, int alpha) {
    auto mix = [&](int c, int under) { return (c * alpha + under * (255 - alpha) + 127) / 255; };
    return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b)};
}

const kit::KitImage& ShippedBackground() {
    static const kit::KitImage picture = [] {
        kit::KitImage p;
        p.LoadPngResource(framework::OwnModule(), 149);
        return p;
    }();
    return picture;
}

Rgb CanvasPixel(int x, int y) {
    const auto& bg = ShippedBackground();
    if (x < bg.Width() && y < bg.Height()) {
        const auto p = bg.ReadPixel(x, y);
        return {p.r, p.g, p.b};
    }
    return FromColorRef(skin::MeanColour(bg.Pixels()));
}

Rgb Framed(const Rgb& under, int x, int y, int w, int h) {
    Rgb c = under;
    for (const auto& b : skin::FrameBlends(w, h)) {
        if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) continue;
        // u and v are the point in the frame's source picture, white from 1 to w - 3 across and
        // black around it; for w = 511 that is 1..508. Each blend works on the result of the one
        // before, so their order counts.
        const int u = b.srcX + x - b.x, v = b.srcY + y - b.y;
        const bool white = u >= 1 && u <= w - 3 && v >= 1 && v <= h - 3;
        c = Blend(white ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, c, skin::kFrameAlpha);
    }
    return c;
}

void SaveScreenshot(const kit::Surface& s, const std::string& name) {
    kit::Picture p = kit::Picture::Sized(s.Width(), s.Height());
    if (p.IsEmpty() || !s.Bits()) return;
    GdiFlush();
    const auto* src = static_cast<const uint8_t*>(s.Bits());
    uint8_t* dst = p.MutableBits();
    for (size_t i = 0; i < static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()) * 4; i += 4) {
        dst[i] = src[i];
        dst[i + 1] = src[i + 1];
        dst[i + 2] = src[i + 2];
        // GDI drawing does not keep the alpha byte meaningful, so the file is made opaque.
        dst[i + 3] = 255;
    }
    // Wine by default maps Z: to the host's root, which turns the build tree's path into a Windows
    // one.
    const std::string dir = std::string("Z:") + KELVO_SCREENSHOT_DIR;
    CreateDirectoryA(dir.c_str(), nullptr);
    kit::WritePngFile(dir + "\\" + name + ".png", p);
}

BoundPage::BoundPage(int index) {
    if (index != 0) {
        // Static, so one window serves all later pages and outlives them; the engine is new each
        // time, so page 0 is attached again.
        static TestWindow owner;
        engine->AttachPage(owner.Get(), 0);
    }
    engine->AttachPage(window.Get(), index);
    page = engine->FindWindow(window.Get());
}

}  // namespace skin_test
