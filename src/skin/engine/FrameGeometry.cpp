#include "FrameGeometry.h"

namespace skin {

std::vector<FrameBlend> FrameBlends(int w, int h) {
    std::vector<FrameBlend> out = {
        {0, 0, 2, h, 0, 0},
        {2, 0, w - 2, 2, 2, 0},
        {w - 2, 0, 2, h, w - 2, 0},
        {2, h - 2, w - 2, 2, 2, h - 2},
    };
    for (int i = 0; i < 3; ++i) {
        // Black scratch pixel (0, 0), then white (1, 1), at each corner.
        out.push_back({i, 3 - i, 1, 1, 0, 0});
        out.push_back({w + i - 4, i, 1, 1, 0, 0});
        out.push_back({i, h + i - 4, 1, 1, 0, 0});
        out.push_back({w + i - 4, h - i - 1, 1, 1, 0, 0});
        out.push_back({i + 1, 3 - i, 1, 1, 1, 1});
        out.push_back({w + i - 4, i + 1, 1, 1, 1, 1});
        out.push_back({i + 1, h + i - 4, 1, 1, 1, 1});
        out.push_back({w + i - 4, h - i - 2, 1, 1, 1, 1});
    }
    return out;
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
