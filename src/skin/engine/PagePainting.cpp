// Composing a page: the shared canvas at the scroll offset, the frame, the
// controls, then one copy to the window.
#include <algorithm>

#include "Button.h"
#include "FrameGeometry.h"
#include "mainWindow.h"

namespace skin {

// The blends read a black picture of the window's size with a white
// rectangle in it (FrameInner). Each is cut into its white part and its black
// parts, and each part blended from one pixel of its colour: the same pixels,
// without a picture of the window's size (12 ms to make at 192 DPI).
void mainWindow::DrawFrame(HDC dc, int width, int height) {
    if (!frameInk_) {
        frameInk_ = kit::Surface::Dib(2, 1);
        if (!frameInk_) return;
        const RECT black{0, 0, 1, 1}, white{1, 0, 2, 1};
        FillRect(frameInk_.Dc(), &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(frameInk_.Dc(), &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    const FrameRect inner = FrameInner(width, height, scale_);
    const RECT whiteArea{inner.left, inner.top, inner.right, inner.bottom};
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, kFrameAlpha, 0};
    for (const FrameBlend& b : FrameBlends(width, height, scale_)) {
        const RECT src{b.srcX, b.srcY, b.srcX + b.width, b.srcY + b.height};
        auto put = [&](const RECT& part, int ink) {
            if (part.right <= part.left || part.bottom <= part.top) return;
            kit::AlphaBlend(dc, b.x + part.left - b.srcX, b.y + part.top - b.srcY, part.right - part.left,
                            part.bottom - part.top, frameInk_.Dc(), ink, 0, 1, 1, bf);
        };
        RECT white{};
        if (!IntersectRect(&white, &src, &whiteArea)) {
            put(src, 0);
            continue;
        }
        put(white, 1);
        put({src.left, src.top, src.right, white.top}, 0);
        put({src.left, white.bottom, src.right, src.bottom}, 0);
        put({src.left, white.top, white.left, white.bottom}, 0);
        put({white.right, white.top, src.right, white.bottom}, 0);
    }
}

const kit::Surface& mainWindow::Compose() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    width_ = client.right;
    height_ = client.bottom;
    if (literalPaint_ || composition_.Width() != width_ || composition_.Height() != height_) {
        composition_ = kit::Surface::Dib(width_, height_);
    }
    if (!composition_) return composition_;
    const HDC dc = composition_.Dc();
    if (*canvas_) {
        const HDC canvas = canvas_->ForReading(shared_.scroll.x, shared_.scroll.y, width_, height_);
        BitBlt(dc, 0, 0, width_, height_, canvas, shared_.scroll.x, shared_.scroll.y, SRCCOPY);
    }
    DrawFrame(dc, width_, height_);
    for (BaseControl* c : controls_) c->Draw(dc);
    for (Button* b : barButtons_) b->Draw(dc);
    DrawFocusMark(dc);
    return composition_;
}

// The standard dotted focus rectangle, as thick as one layout pixel is
// here, just inside the focused button.
void mainWindow::DrawFocusMark(HDC dc) {
    Rect ring = focusRect_;
    int inset = 0;
    if (ring.right <= ring.left) {
        const auto it = std::find_if(hitList_.begin(), hitList_.end(),
                                     [this](const BaseControl* c) { return c->Id() == focusId_ && !c->Hidden(); });
        if (focusId_ == 0 || it == hitList_.end()) return;
        ring = (*it)->HitRect();
        // A link's line of text has no room inside it.
        inset = (*it)->Height() >= 16 ? scale_.Px(2) : 0;
    }
    const int thickness = std::max(1, scale_.Px(1));
    for (int i = inset; i < inset + thickness; ++i) {
        const RECT mark{ring.left + i, ring.top + i, ring.right - i, ring.bottom - i};
        if (mark.right > mark.left && mark.bottom > mark.top) DrawFocusRect(dc, &mark);
    }
}

void mainWindow::PaintWindow() {
    kit::WindowDc windowDc(hwnd_);
    const kit::Surface& done = Compose();
    if (done) BitBlt(windowDc.Get(), 0, 0, width_, height_, done.Dc(), 0, 0, SRCCOPY);
    if (literalPaint_) composition_.Reset();
}

void mainWindow::CommitScroll() {
    if (!*canvas_) return;
    const HDC canvas = canvas_->Full();
    const RECT all = canvas_->FullRect();
    const int w = all.right, h = all.bottom;
    kit::Surface scratch = kit::Surface::Compatible(canvas, w, h);
    if (!scratch) return;
    kit::Brush fill(CreateSolidBrush(backgroundColour_));
    FillRect(scratch.Dc(), &all, fill.Get());
    BitBlt(scratch.Dc(), 0, 0, w, h, canvas, shared_.scroll.x, shared_.scroll.y, SRCCOPY);
    FillRect(canvas, &all, fill.Get());
    BitBlt(canvas, 0, 0, w, h, scratch.Dc(), 0, 0, SRCCOPY);
    committedScroll_ = {shared_.scroll.x, shared_.scroll.y};
    shared_.scroll = {};
}

void mainWindow::FillCanvas(COLORREF colour) {
    if (!*canvas_) return;
    kit::Brush fill(CreateSolidBrush(colour));
    const RECT all = canvas_->FullRect();
    FillRect(canvas_->Full(), &all, fill.Get());
}

}  // namespace skin
