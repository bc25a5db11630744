#include "SystemButton.h"

namespace skin {

namespace {
kit::KitImage LoadStrip(int resourceNumber, kit::PictureCache* cache) {
    kit::KitImage strip;
    // Resource names are 16-bit.
    strip.LoadPngResource(SkinModule(), resourceNumber & 0xFFFF, cache);
    return strip;
}
}  // namespace

SystemButton::SystemButton(int x, int y, int width, int height, int id, int resourceNumber, HWND hwnd,
                           kit::PictureCache* cache)
    : BaseControl(x, y, width, height, id, hwnd),
      strip_(LoadStrip(resourceNumber, cache)),
      animation_(width > 0 ? strip_.Width() / width : 0) {
    for (int i = 0; i < animation_.FrameCount(); ++i) {
        frames_.emplace_back();
        strip_.Crop(width * i, 0, width * (i + 1), height, frames_.back());
    }
}

void SystemButton::Draw(HDC dc) {
    const SIZE window = WindowSize();
    drawX_ = ResolveCoordinate(X(), window.cx);
    drawY_ = ResolveCoordinate(Y(), window.cy);
    SetRect(drawX_, drawY_, drawX_ + Width(), drawY_ + Height());
    const int frame = animation_.NextFrame(State());
    if (frame >= 0) frames_[static_cast<size_t>(frame)].Draw(dc, drawX_, drawY_);
}

void SystemButton::Tick() {
    if (!animation_.Tick(State())) return;
    const RECT r{HitRect().left, HitRect().top, HitRect().right, HitRect().bottom};
    InvalidateRect(Window(), &r, FALSE);
}

}  // namespace skin
