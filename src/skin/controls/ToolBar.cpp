/*
 * Paints a band by filling an off-screen surface with the mask colour, blending the shared canvas
 * over it strip by strip and copying the result to the window. The constructor also prepares the
 * hover and pressed backgrounds for the bar's buttons, either from files or as translucent solid
 * pictures. Buttons in items_ are referenced, not owned.
 */
#include "ToolBar.h"

#include "Button.h"

namespace skin {

ToolBar::ToolBar(const ToolBarArgs& a, const SkinShared& shared)
    : BaseControl(a.x, a.y, a.width, a.height, a.id, a.hwnd),
      shared_(shared),
      gradient_(BandGradient::Make(a.alpha1, a.alpha2, a.step, a.height)),
      brush_(CreateSolidBrush(a.maskColor)),
      source_(a.source),
      flow_{a.x, a.y, a.leftDis, a.topDis, a.midDis, 0},
      isMove_(a.isMove),
      isChangeColor_(a.isChangeColor),
      buttonBkImage_(a.buttonBkImage),
      tStyle_(a.tStyle),
      colour1_(a.colour1),
      colour2_(a.colour2) {
    if (buttonBkImage_) {
        hoverBack_.LoadFile(a.hoverFile);
        pressedBack_.LoadFile(a.pressedFile);
        // File pictures are used as loaded; the fill size stays 0 and RefreshBackgrounds leaves
        // them alone.
        return;
    }
    const struct { kit::KitImage& picture; uint8_t alpha; } backs[] = {{hoverBack_, 50}, {pressedBack_, 180}};
    for (const auto& b : backs) {
        // The pictures are three bar heights wide while the fill covers the bar's layout size, so
        // a bar 800 by 40 fills all of its 120 by 40 pictures and the excess is skipped.
        b.picture.CreateSized(3 * a.height, a.height);
        b.picture.Clear(255);
        b.picture.CreateAlphaChannel();
        b.picture.SetAlpha(b.alpha);
    }
    fillWidth_ = a.width;
    fillHeight_ = a.height;
    if (isChangeColor_) {
        FillBackgrounds(colour1_, colour2_);
    } else {
        FillBackgrounds(shared_.backgroundColour, shared_.backgroundColour);
    }
}

void ToolBar::FillBackgrounds(COLORREF hoverColour, COLORREF pressedColour) {
    for (int j = 0; j < fillHeight_; ++j) {
        for (int i = 0; i < fillWidth_; ++i) {
            hoverBack_.SetPixelColour(i, j, hoverColour);  // pixels outside are skipped
            pressedBack_.SetPixelColour(i, j, pressedColour);
        }
    }
}

void ToolBar::RefreshBackgrounds() {
    // Only bars that took the shared background colour follow its changes; pictures from files and
    // a bar's own two colours stay.
    if (buttonBkImage_ || isChangeColor_) return;
    FillBackgrounds(shared_.backgroundColour, shared_.backgroundColour);
}

void ToolBar::ClearItems() {
    items_.clear();
    // Reset together with the list, so that buttons added next do not continue after the removed
    // ones.
    flow_.nextX = 0;
}

void ToolBar::ClearSelection() {
    for (Button* b : items_) b->SetSelected(false);
}

kit::Surface ToolBar::Render(SIZE window) {
    drawX_ = ResolveCoordinate(X(), window.cx);
    drawY_ = ResolveCoordinate(Y(), window.cy);
    SetWidth(window.cx);  // a bar spans the window
    const int w = window.cx, h = Height();
    // The scroll offset moves only the place read from the canvas, so the background slides under
    // a bar that stays put.
    const int sx = drawX_ + shared_.scroll.x, sy = drawY_ + shared_.scroll.y;
    if (!source_ || !*source_) return {};
    const HDC source = source_->ForReading(sx, sy, w, h);
    kit::Surface bar = kit::Surface::Compatible(source, w, h);
    if (!bar) return bar;
    const RECT all{0, 0, w, h};
    FillRect(bar.Dc(), &all, brush_.Get());
    for (const BandStrip& s : gradient_.Strips()) {
        // The alpha applies to the whole strip and the canvas's own alpha channel is ignored: 255
        // shows only the canvas, 0 only the mask colour.
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(s.alpha), 0};
        kit::AlphaBlend(bar.Dc(), 0, s.row, w, s.height, source, sx, sy + s.row, w, s.height, bf);
    }
    return bar;
}

void ToolBar::Draw(HDC dc) {
    if (Hidden()) return;
    const SIZE window = WindowSize();
    // Render must come first, as it also sets the drawX_ and drawY_ used by the copy below.
    const kit::Surface bar = Render(window);
    if (!bar) return;
    // The band ends 3 pixels before the window's right edge.
    BitBlt(dc, drawX_, drawY_, window.cx - 3 - drawX_, Height(), bar.Dc(), 0, 0, SRCCOPY);
}

}  // namespace skin
