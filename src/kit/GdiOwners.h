// Move-only owners for GDI objects and device contexts. A selection is
// undone by scope, so no path can leave an object selected into a DC.
#pragma once

#include <windows.h>

#include <utility>

#include "UniqueOwner.h"

namespace kit {

template <typename T>
struct GdiObjectTraits {
    using Handle = T;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};
template <typename T>
using GdiObject = framework::UniqueOwner<GdiObjectTraits<T>>;

using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;
using Font = GdiObject<HFONT>;
using Region = GdiObject<HRGN>;

// A memory DC from CreateCompatibleDC, deleted by DeleteDC.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};
using MemoryDc = framework::UniqueOwner<MemoryDcTraits>;

// GetDC / ReleaseDC of one window (null: the screen).
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), h_(GetDC(hwnd)) {}
    ~WindowDc() {
        if (h_) ReleaseDC(hwnd_, h_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return h_; }

private:
    HWND hwnd_;
    HDC h_;
};

class SelectObjectScope {
public:
    SelectObjectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
    ~SelectObjectScope() {
        if (old_) SelectObject(dc_, old_);
    }
    SelectObjectScope(const SelectObjectScope&) = delete;
    SelectObjectScope& operator=(const SelectObjectScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A memory DC with a bitmap selected for its whole life. Declared so that
// the selection is undone before the bitmap and the DC are deleted.
class Surface {
public:
    Surface() = default;
    // A 32-bit top-down DIB section; bits are reachable through Bits().
    static Surface Dib(int width, int height);
    // A bitmap compatible with the given DC, as GDI makes it.
    static Surface Compatible(HDC like, int width, int height);

    Surface(Surface&& o) noexcept { *this = std::move(o); }
    Surface& operator=(Surface&& o) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface() { Reset(); }

    void Reset();
    HDC Dc() const { return dc_.Get(); }
    HBITMAP BitmapHandle() const { return bitmap_.Get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void* Bits() const { return bits_; }
    explicit operator bool() const { return dc_.Get() && bitmap_; }

private:
    void Finish(int width, int height);

    MemoryDc dc_;
    Bitmap bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
    void* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace kit
