/*
 * Moves a frame index up under hover and back down in the normal state, one step per NextFrame
 * call; Tick then tells whether the state has been reached.
 */
#include "StripAnimation.h"

namespace skin {

void StripAnimation::Advance(int state) {
    switch (state) {
    case Normal:
        if (--frameIndex_ < 2) {
            frameIndex_ = 1;
            shownState_ = Normal;
        }
        break;
    case Hover:
        // With 5 frames, successive hover paints draw frames 1, 2 and 3, the third marking Hover
        // as reached; frame 4 is left for Pressed.
        if (++frameIndex_ > frameCount_ - 2) {
            frameIndex_ = frameCount_ - 1;
            shownState_ = Hover;
        }
        break;
    case Pressed:
        shownState_ = Pressed;  // frameIndex kept: release goes on from here
        break;
    default:
        break;
    }
}

int StripAnimation::NextFrame(int state) {
    shownState_ = Normal;
    Advance(state);
    int frame = -1;
    switch (state) {
    case Normal: frame = frameIndex_ >= 2 ? frameIndex_ - 1 : 0; break;
    case Hover: frame = frameIndex_ - 1; break;
    case Pressed: frame = frameCount_ - 1; break;
    default: break;
    }
    return frame >= 0 && frame < frameCount_ ? frame : -1;
}

bool StripAnimation::Tick(int state) {
    // NextFrame already reports Normal during the way back, so an index above 1 is turned into a
    // mismatch to keep paints coming.
    if (shownState_ == Normal && state == Normal && frameIndex_ > 1) shownState_ = Hover;
    return shownState_ != state;
}

}  // namespace skin
