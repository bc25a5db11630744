// Pictures at another size, for artwork drawn at 1x and 2x and shown at any
// screen scale. No Windows here: tested natively.
#pragma once

#include "Picture.h"

namespace kit {

// Picture resource N drawn at twice the size is resource N + this. The kit
// keeps its own copy so that it needs no application header; a test ties it
// to IDP_DOUBLE_OFFSET in resources/ResourceIds.h.
constexpr int kDoubleScaleOffset = 1000;

// The picture at width x height. Shrinking averages exactly the area each
// new pixel covers (a box filter with fractional coverage), so a 2x picture
// halved is its 2x2 blocks averaged; enlarging is bilinear between pixel
// centres. Both work on premultiplied colour, so the colour of a transparent
// pixel never bleeds into its neighbours. Each axis is done on its own.
// The same size gives a copy; an empty source, a non-positive size or one
// over Picture::kMaxPixels gives an empty picture. The result has an alpha
// channel exactly when the source has.
Picture Resample(const Picture& source, int width, int height);

}  // namespace kit
