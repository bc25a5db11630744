/*
 * Measures a control's window and names the module that skin resources come from.
 */
#include "BaseControl.h"

#include "KitImage.h"

namespace skin {

SIZE BaseControl::WindowSize() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

HMODULE SkinModule() { return framework::OwnModule(); }

}  // namespace skin
