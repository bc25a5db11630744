// A button drawn from a picture strip: normal, hover steps, pressed.
#pragma once

#include <vector>

#include "BaseControl.h"
#include "KitImage.h"
#include "StripAnimation.h"

namespace skin {

class SystemButton : public BaseControl {
public:
    SystemButton(int x, int y, int width, int height, int id, int resourceNumber, HWND hwnd,
                 kit::PictureCache* cache = nullptr, Scale scale = {});

    void Draw(HDC dc) override;
    // Asks for a paint while the shown frame lags the state.
    void Tick();

    int DrawX() const { return drawX_; }
    int DrawY() const { return drawY_; }
    const StripAnimation& Animation() const { return animation_; }

private:
    void OnRescale() override { CutFrames(); }
    // Each frame cut from the sharpest strip at hand, then brought to the
    // window's scale: frames never bleed into each other.
    void CutFrames();

    int resourceNumber_;
    kit::PictureCache* cache_;
    kit::KitImage strip_;
    // Every frame cut once: a paint draws one of them, never cuts again.
    std::vector<kit::KitImage> frames_;
    int drawX_ = 0;
    int drawY_ = 0;
    StripAnimation animation_;
};

}  // namespace skin
