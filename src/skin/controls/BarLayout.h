// Tool bar arithmetic without Windows: the alpha strips of a band, the flow
// that places bar buttons, and where an icon sits on its button.
#pragma once

#include <vector>

namespace skin {

struct BandStrip {
    int row = 0;     // first row of the strip within the band
    int height = 0;  // rows, cut at the band's bottom
    int alpha = 0;   // constant alpha, low 8 bits already taken
};

// The band's gradient state. increment and step may be replaced by the
// first render and keep their new values for later ones.
struct BandGradient {
    int alpha1 = 0;
    int alpha2 = 0;
    int step = 1;
    int height = 0;
    int increment = 0;

    // increment = (alpha2 - alpha1) * step / height, truncated toward zero;
    // 0 for a band without height.
    static BandGradient Make(int alpha1, int alpha2, int step, int height);
    // Strips from alpha1 toward alpha2, top down; strips wholly below the
    // band are left out. Bounded whatever the values.
    std::vector<BandStrip> Strips();
};

// The bar as seen by its buttons, positions as written (not resolved).
struct BarFlow {
    int x = 0, y = 0;
    int leftDis = 0, topDis = 0, midDis = 0;
    int nextX = 0;  // 0 while no button is placed
};

struct Placement {
    int drawX = 0;
    int drawY = 0;
};

// Puts a button of the given pos and width into the bar's row.
Placement PlaceInFlow(BarFlow& bar, int buttonX, int buttonY, int buttonWidth);

// Top-left of an icon centred on a button; larger icons overhang evenly.
Placement CentredIcon(int drawX, int drawY, int width, int height, int iconWidth, int iconHeight);

}  // namespace skin
