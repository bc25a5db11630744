// The Windows side of every skin control: its window and its draw
// operation. Position, state and hit rectangle live in ControlCore.
#pragma once

#include <windows.h>

#include "ControlCore.h"
#include "Scale.h"

namespace skin {

class BaseControl : public ControlCore {
public:
    BaseControl(int x, int y, int width, int height, int id, HWND hwnd, Scale scale = {})
        : ControlCore(x, y, width, height, id), hwnd_(hwnd), scale_(scale) {}

    // Draws at the control's place in client coordinates; leaves the DC's
    // selections and text colour as it found them.
    virtual void Draw(HDC dc) = 0;

    HWND Window() const { return hwnd_; }
    BaseControl* Parent() const { return parent_; }
    void SetParent(BaseControl* parent) { parent_ = parent; }

    // The window moved to a display of another DPI: pictures and fonts are
    // made again for it.
    void Rescale(Scale scale) {
        if (scale == scale_) return;
        scale_ = scale;
        OnRescale();
    }
    const Scale& GetScale() const { return scale_; }

protected:
    // Width and height of the window's outer rectangle: negative positions
    // count from its right and bottom edges.
    SIZE WindowSize() const;
    virtual void OnRescale() {}
    // Layout units to this window's pixels.
    int Px(int units) const { return scale_.Px(units); }

private:
    HWND hwnd_;
    BaseControl* parent_ = nullptr;
    Scale scale_;
};

// Where the kit finds PNG resources: the module that holds the skin.
HMODULE SkinModule();

}  // namespace skin
