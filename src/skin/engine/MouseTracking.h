// Mouse events over a page's hit list: hover, press and leave, as a state
// machine over the controls' states. No Windows: the caller passes what
// invalidating a rectangle means.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ControlCore.h"

namespace skin {

struct HintBuffer {
    char* data = nullptr;
    size_t capacity = 0;  // bytes, terminating zero included
};

// Copies at most capacity - 1 bytes and always terminates.
void CopyHint(const std::string& hint, HintBuffer out);

// Returns the identifier of the button pressed by this event, else 0.
int TrackMouse(const std::vector<ControlCore*>& hitList, int x, int y, unsigned char pressState,
               HintBuffer hint, const std::function<void(const Rect&)>& invalidate);

}  // namespace skin
