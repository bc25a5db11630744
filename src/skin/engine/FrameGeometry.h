// Page geometry without Windows: the frame's blends, the fit of a large
// background picture, the centring of a shown picture and the mean colour.
#pragma once

#include <cstdint>
#include <vector>

#include "Picture.h"
#include "Scale.h"

namespace skin {

// One constant-alpha blend of the frame: the scratch image's (srcX, srcY)
// rectangle of the same size onto (x, y) of the composition.
struct FrameBlend {
    int x, y, width, height, srcX, srcY;
};

constexpr int kFrameAlpha = 80;

// Four edges, then the corner dots, in drawing order, for a window of
// width x height device pixels. The scratch image is black with a white
// rectangle from (1, 1) to (W - 3, H - 3) inclusive at 96 DPI; at another
// scale every 1-unit line and dot is that many pixels (FrameInner).
std::vector<FrameBlend> FrameBlends(int width, int height, Scale scale = {});
// The scratch image's white rectangle as [left, right) x [top, bottom).
struct FrameRect {
    int left, top, right, bottom;
};
FrameRect FrameInner(int width, int height, Scale scale = {});

struct Size {
    unsigned width = 0, height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// The size a background picture is drawn at: its own inside the fit box,
// else scaled to the fit width or height by the integer quotients.
Size FitPicture(unsigned width, unsigned height, Size fit);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// Where a picture is centred on the screen, in unsigned arithmetic.
Point CentrePicture(unsigned width, unsigned height, Size fit, Size screen);

// Mean red, green and blue of every pixel as a colour reference (alpha
// ignored). An empty picture has no mean: it gives kEmptyBackgroundColour.
constexpr uint32_t kEmptyBackgroundColour = 0x00FFFFFF;
uint32_t MeanColour(const kit::Picture& picture);

}  // namespace skin
