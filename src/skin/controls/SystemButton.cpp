/*
 * Loads a picture strip from a resource, cuts it into frames at the window's scale and draws the
 * one the animation picks. Cutting happens at construction and again on a rescale. Draw advances
 * the animation and records the screen rectangle, which Tick invalidates while the animation has
 * not settled, so each step leads to the next paint.
 */
#include "SystemButton.h"

namespace skin {

namespace {
// Frames in the strip: counted at the source's scale.
int FrameCount(const kit::KitImage& strip, int width, int sourceScale) {
    // A 300-pixel strip at source scale 2 with a 30-unit button holds 300 / 60 = 5 frames; a zero
    // width gives none instead of dividing by zero.
    return width > 0 ? strip.Width() / (width * sourceScale) : 0;
}
}  // namespace

SystemButton::SystemButton(int x, int y, int width, int height, int id, int resourceNumber, HWND hwnd,
                           kit::PictureCache* cache, Scale scale)
    : BaseControl(x, y, width, height, id, hwnd, scale),
      resourceNumber_(resourceNumber),
      cache_(cache),
      animation_(0) {
    CutFrames();
}

void SystemButton::CutFrames() {
    int sourceScale = 1;
    strip_.Empty();
    // Resource names are 16-bit.
    strip_.LoadPngResourceSource(SkinModule(), resourceNumber_ & 0xFFFF, GetScale().Factor(), cache_, &sourceScale);
    const int count = FrameCount(strip_, Width(), sourceScale);
    // Replaced only when the count differs, so a rescale with the same number of frames does not
    // restart a running hover.
    if (count != animation_.FrameCount()) animation_ = StripAnimation(count);
    frames_.clear();
    const int w = Width() * sourceScale, h = Height() * sourceScale;
    const int targetW = Px(Width()), targetH = Px(Height());
    for (int i = 0; i < count; ++i) {
        kit::KitImage frame;
        strip_.Crop(w * i, 0, w * (i + 1), h, frame);
        if (frame.Width() != targetW || frame.Height() != targetH) frame = frame.Resampled(targetW, targetH);
        frames_.push_back(std::move(frame));
    }
}

void SystemButton::Draw(HDC dc) {
    const SIZE window = WindowSize();
    drawX_ = ResolveCoordinate(Px(X()), window.cx);
    drawY_ = ResolveCoordinate(Px(Y()), window.cy);
    SetRect(drawX_, drawY_, drawX_ + Px(Width()), drawY_ + Px(Height()));
    const int frame = animation_.NextFrame(State());
    // NextFrame returns -1 or an index below the frame count, which CutFrames keeps equal to the
    // size of frames_.
    if (frame >= 0) frames_[static_cast<size_t>(frame)].Draw(dc, drawX_, drawY_);
}

void SystemButton::Tick() {
    if (!animation_.Tick(State())) return;
    const RECT r{HitRect().left, HitRect().top, HitRect().right, HitRect().bottom};
    InvalidateRect(Window(), &r, FALSE);
}

}  // namespace skin
