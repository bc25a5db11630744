/*
 * Keeps a bitmap that starts small and is replaced by a full-size one when Full is called or
 * ForReading needs pixels outside it. Growth copies the old pixels to the same place, so
 * coordinates still hold, but a DC fetched earlier belongs to the replaced surface.
 */
#include "SharedCanvas.h"

#include <algorithm>

namespace skin {

void SharedCanvas::Create(int startWidth, int startHeight, int width, int height, COLORREF fill) {
    fullWidth_ = width;
    fullHeight_ = height;
    fill_ = fill;
    // At least 1, at most the full size: a start of 3000 with width 2000 makes 2000.
    const int w = std::clamp(startWidth, 1, std::max(width, 1));
    const int h = std::clamp(startHeight, 1, std::max(height, 1));
    surface_ = kit::Surface::Dib(w, h);
    kit::Brush brush(CreateSolidBrush(fill_));
    const RECT all{0, 0, w, h};
    FillRect(surface_.Dc(), &all, brush.Get());
}

HDC SharedCanvas::Full() {
    if (surface_ && (surface_.Width() < fullWidth_ || surface_.Height() < fullHeight_)) {
        kit::Surface full = kit::Surface::Dib(fullWidth_, fullHeight_);
        // The small bitmap stays in use, and the next call tries again.
        if (!full) return surface_.Dc();
        kit::Brush brush(CreateSolidBrush(fill_));
        const RECT all = FullRect();
        FillRect(full.Dc(), &all, brush.Get());
        BitBlt(full.Dc(), 0, 0, surface_.Width(), surface_.Height(), surface_.Dc(), 0, 0, SRCCOPY);
        surface_ = std::move(full);
    }
    return surface_.Dc();
}

HDC SharedCanvas::ForReading(int x, int y, int width, int height) {
    if (x < 0 || y < 0 || x + width > surface_.Width() || y + height > surface_.Height()) return Full();
    return surface_.Dc();
}

}  // namespace skin
