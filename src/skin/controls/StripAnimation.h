// The picture-strip animation of a system button: which frame a paint shows
// for the button's state, one hover step per paint, and whether a tick must
// ask for another paint.
#pragma once

#include "ControlCore.h"

namespace skin {

class StripAnimation {
public:
    explicit StripAnimation(int frameCount) : frameCount_(frameCount) {}

    // One paint: resets the shown state, steps the animation and returns the
    // strip frame to draw, or -1 for none.
    int NextFrame(int state);
    // True when the frame on screen is not yet the final one for the state.
    bool Tick(int state);

    int FrameIndex() const { return frameIndex_; }
    int ShownState() const { return shownState_; }
    int FrameCount() const { return frameCount_; }

private:
    void Advance(int state);

    int frameCount_;
    int frameIndex_ = 1;
    int shownState_ = Normal;
};

}  // namespace skin
