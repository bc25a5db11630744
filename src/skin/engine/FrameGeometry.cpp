#include "FrameGeometry.h"

namespace skin {

std::vector<FrameBlend> FrameBlends(int w, int h, Scale scale) {
    auto px = [&](int units) { return scale.Px(units); };
    const int edge = px(2);
    std::vector<FrameBlend> out = {
        {0, 0, edge, h, 0, 0},
        {edge, 0, w - edge, edge, edge, 0},
        {w - edge, 0, edge, h, w - edge, 0},
        {edge, h - edge, w - edge, edge, edge, h - edge},
    };
    // A 1-unit dot at unit offset (a, b) from a corner: the pixels between
    // the scaled offsets, so dots stay square and touching at any scale.
    auto dot = [&](int a, int b, bool right, bool bottom, int src) {
        const int x0 = px(a), x1 = px(a + 1), y0 = px(b), y1 = px(b + 1);
        const int x = right ? w - x1 : x0, y = bottom ? h - y1 : y0;
        // Black comes from the far corner, whose black is two units wide:
        // a dot may be wider than the near one-unit line.
        if (src == 0) {
            out.push_back({x, y, x1 - x0, y1 - y0, w - px(2), h - px(2)});
        } else {
            out.push_back({x, y, x1 - x0, y1 - y0, px(1), px(1)});
        }
    };
    for (int i = 0; i < 3; ++i) {
        // Black scratch pixel (0, 0), then white (1, 1), at each corner.
        dot(i, 3 - i, false, false, 0);
        dot(3 - i, i, true, false, 0);
        dot(i, 3 - i, false, true, 0);
        dot(3 - i, i, true, true, 0);
        dot(i + 1, 3 - i, false, false, 1);
        dot(3 - i, i + 1, true, false, 1);
        dot(i + 1, 3 - i, false, true, 1);
        dot(3 - i, i + 1, true, true, 1);
    }
    return out;
}

FrameRect FrameInner(int w, int h, Scale scale) {
    return {scale.Px(1), scale.Px(1), w - scale.Px(2), h - scale.Px(2)};
}

Size FitPicture(unsigned w, unsigned h, Size fit) {
    if (w <= fit.width && h <= fit.height) return {w, h};
    if (fit.width == 0 || fit.height == 0 || w == 0 || h == 0) return {w, h};
    if (w / fit.width > h / fit.height) return {fit.width, h * fit.width / w};
    return {w * fit.height / h, fit.height};
}

Point CentrePicture(unsigned w, unsigned h, Size fit, Size screen) {
    unsigned x, y;
    if ((w > fit.width || h > fit.height) && fit.width && fit.height && w && h) {
        if (h / fit.height < w / fit.width) {
            x = (screen.width - fit.width) / 2;
            y = (screen.height - h * fit.width / w) / 2;
        } else {
            x = (screen.width - w * fit.height / h) / 2;
            y = (screen.height - fit.height) / 2;
        }
    } else {
        x = (screen.width - w) / 2;
        y = (screen.height - h) / 2;
    }
    return {static_cast<int>(x), static_cast<int>(y)};
}

uint32_t MeanColour(const kit::Picture& p) {
    if (p.IsEmpty()) return kEmptyBackgroundColour;
    uint64_t r = 0, g = 0, b = 0;
    const uint8_t* bits = p.Bits();
    const uint64_t count = static_cast<uint64_t>(p.Width()) * static_cast<uint64_t>(p.Height());
    for (uint64_t i = 0; i < count * 4; i += 4) {
        b += bits[i];
        g += bits[i + 1];
        r += bits[i + 2];
    }
    return static_cast<uint32_t>((r / count) | (g / count) << 8 | (b / count) << 16);
}

}  // namespace skin
