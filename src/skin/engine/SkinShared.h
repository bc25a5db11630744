// Values every page object of the one engine shares: the fit box, the scroll
// offset into the shared canvas and the last background colour. The engine
// owns them (one engine per process, so this is the same as process-wide).
#pragma once

#include <windows.h>

#include "FrameGeometry.h"

namespace skin {

struct SkinShared {
    Size fitBox;
    Point scroll;
    COLORREF backgroundColour = kEmptyBackgroundColour;
};

}  // namespace skin
