/*
 * Works out gradient strips and button positions as plain integers. Make prepares a gradient that
 * Strips walks and may adjust; PlaceInFlow advances the bar's nextX, so buttons must be placed in
 * their row order.
 */
#include "BarLayout.h"

#include <cstdint>

namespace skin {

BandGradient BandGradient::Make(int alpha1, int alpha2, int step, int height) {
    BandGradient g{alpha1, alpha2, step, height, 0};
    if (height > 0) {
        g.increment = static_cast<int>((int64_t{alpha2} - alpha1) * step / height);
    }
    return g;
}

std::vector<BandStrip> BandGradient::Strips() {
    std::vector<BandStrip> strips;
    if (height <= 0) return strips;
    if (alpha1 == alpha2) {
        strips.push_back({0, height, alpha1 & 0xFF});
        return strips;
    }
    const bool rising = alpha2 > alpha1;
    // Make truncated the slope to zero, so alpha moves by one and the strips grow taller instead:
    // 0 to 10 over 100 rows at step 1 becomes increment 1, step 10.
    if (increment == 0) {
        increment = rising ? 1 : -1;
        step = static_cast<int>(height / (rising ? int64_t{alpha2} - alpha1 : int64_t{alpha1} - alpha2));
    }
    // A step or increment pointing away from alpha2 would never end: one
    // strip at alpha1 then.
    if (step <= 0 || (rising ? increment < 0 : increment > 0)) {
        strips.push_back({0, height, alpha1 & 0xFF});
        return strips;
    }
    int64_t row = 0;
    for (int64_t a = alpha1; rising ? a <= alpha2 : a >= alpha2; a += increment) {
        if (row >= height) break;  // the rest falls below the band
        const int64_t h = row + step > height ? height - row : step;
        strips.push_back({static_cast<int>(row), static_cast<int>(h), static_cast<int>(a & 0xFF)});
        row += step;
    }
    return strips;
}

Placement PlaceInFlow(BarFlow& bar, int buttonX, int buttonY, int buttonWidth) {
    const int flow = bar.nextX != 0 ? bar.nextX : bar.x + bar.leftDis;
    // With x 5, leftDis 10 and midDis 4, a first button at 0 of width 30 starts at 15 and leaves
    // nextX at 49.
    bar.nextX = flow + buttonX + buttonWidth + bar.midDis;
    return {flow + buttonX, bar.y + bar.topDis + buttonY};
}

Placement CentredIcon(int drawX, int drawY, int width, int height, int iconWidth, int iconHeight) {
    return {drawX + (width - iconWidth) / 2, drawY + (height - iconHeight) / 2};
}

}  // namespace skin
