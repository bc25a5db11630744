/*
 * Walks the hit list once per mouse event, moves buttons between normal, hover and pressed, and
 * invalidates those whose state it sets. A press ends the walk at the first button under the
 * pointer, so buttons later in the list keep their state until another event.
 */
#include "MouseTracking.h"

#include <algorithm>
#include <cstring>

namespace skin {

void CopyHint(const std::string& hint, HintBuffer out) {
    if (!out.data || out.capacity == 0) return;
    const size_t n = std::min(hint.size(), out.capacity - 1);
    std::memcpy(out.data, hint.data(), n);
    out.data[n] = '\0';
}

int TrackMouse(const std::vector<ControlCore*>& hitList, int x, int y, unsigned char pressState,
               HintBuffer hint, const std::function<void(const Rect&)>& invalidate) {
    for (ControlCore* c : hitList) {
        if (c->TypeName() != "Button" && c->TypeName() != "SystemButton") continue;
        const int previous = c->State();
        if (c->HitRect().Contains(x, y)) {
            if (pressState == 1) {
                c->SetState(Pressed);
                invalidate(c->HitRect());
                return c->Id();
            }
            // The hint is written on entering hover; moving within a hovered button leaves the
            // caller's buffer as it was.
            if (previous != Hover) {
                c->SetState(Hover);
                CopyHint(c->Hint(), hint);
                invalidate(c->HitRect());
            }
        } else if (previous != Normal) {
            c->SetState(Normal);
            invalidate(c->HitRect());
        }
    }
    return 0;
}

}  // namespace skin
