// The off-screen bitmap every page draws its background from. Its full size
// is the screen plus a margin (about 6 MB, whose first touch costs more than
// binding every page), but until something scrolls, refills or hands out
// the canvas, only the corner the pages show is needed. So it starts at
// that corner and grows, filled with the same colour, the first time
// anything reads or writes beyond it: every pixel comes out the same.
#pragma once

#include <windows.h>

#include "GdiOwners.h"

namespace skin {

class SharedCanvas {
public:
    // A canvas of full size width x height whose first fill is `fill`;
    // the part made now covers at least startWidth x startHeight.
    void Create(int startWidth, int startHeight, int width, int height, COLORREF fill);
    explicit operator bool() const { return static_cast<bool>(surface_); }

    // For reading (x, y, width, height): grows first when it reaches beyond.
    HDC ForReading(int x, int y, int width, int height);
    // For drawing anywhere on it, or for handing it out.
    HDC Full();
    RECT FullRect() const { return {0, 0, fullWidth_, fullHeight_}; }

private:
    kit::Surface surface_;
    int fullWidth_ = 0, fullHeight_ = 0;
    COLORREF fill_ = 0;
};

}  // namespace skin
