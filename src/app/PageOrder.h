// The keyboard's way through each page: everything a person can act on, in
// reading order, the window's own minimise and close last; and the button
// the focus starts on when the page appears.
#pragma once

#include <functional>
#include <vector>

namespace app {

struct PageOrder {
    int page = -1;
    std::vector<int> ids;  // skin button (IDS_*) and real control (IDC_*) identifiers
    int main = 0;
};

// The order of a page; an empty one for a page that does not exist.
const PageOrder& OrderOf(int page);

// The identifier after current (before it when !forward), wrapping round;
// the first (last) when current is not in the order; 0 for an empty order.
int NextInOrder(const PageOrder& order, int current, bool forward);

// The same, passing over what cannot take the focus (a disabled control, as
// in any dialog); 0 when nothing can.
int NextFocusable(const PageOrder& order, int current, bool forward, const std::function<bool(int)>& canFocus);

// True for a skin button's identifier, false for a real control's.
bool IsSkinButton(int id);

}  // namespace app
