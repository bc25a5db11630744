/*
 * Makes, moves and tears down a memory DC with its bitmap. Dib and Compatible fill in the DC and
 * the bitmap and leave the rest to Finish, which selects the one into the other or empties both. A
 * size of zero or less gives an empty surface.
 */
#include "GdiOwners.h"

namespace kit {

// Selects the new bitmap into the new DC, or leaves the surface empty when
// either could not be made.
void Surface::Finish(int width, int height) {
    if (!dc_.Get() || !bitmap_) {
        Reset();
        return;
    }
    oldBitmap_ = SelectObject(dc_.Get(), bitmap_.Get());
    width_ = width;
    height_ = height;
}

Surface Surface::Dib(int width, int height) {
    Surface s;
    if (width <= 0 || height <= 0) return s;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    s.dc_ = MemoryDc(CreateCompatibleDC(nullptr));
    s.bitmap_.Reset(CreateDIBSection(s.dc_.Get(), &bi, DIB_RGB_COLORS, &s.bits_, nullptr, 0));
    s.Finish(width, height);
    return s;
}

Surface Surface::Compatible(HDC like, int width, int height) {
    Surface s;
    if (width <= 0 || height <= 0) return s;
    s.dc_ = MemoryDc(CreateCompatibleDC(like));
    // From like, not the new DC: a fresh memory DC holds a monochrome bitmap, and one compatible
    // with it would be monochrome too.
    s.bitmap_.Reset(CreateCompatibleBitmap(like, width, height));
    s.Finish(width, height);
    return s;
}

Surface& Surface::operator=(Surface&& o) noexcept {
    if (this != &o) {
        Reset();
        dc_ = std::move(o.dc_);
        bitmap_ = std::move(o.bitmap_);
        oldBitmap_ = std::exchange(o.oldBitmap_, nullptr);
        bits_ = std::exchange(o.bits_, nullptr);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
    }
    return *this;
}

void Surface::Reset() {
    // The old bitmap goes back first: a bitmap still selected into a DC cannot be deleted.
    if (oldBitmap_ && dc_.Get()) SelectObject(dc_.Get(), oldBitmap_);
    oldBitmap_ = nullptr;
    bitmap_.Reset();
    dc_.Reset();
    bits_ = nullptr;
    width_ = height_ = 0;
}

}  // namespace kit
