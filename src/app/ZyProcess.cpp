#include "ZyProcess.h"

#include "ResourceIds.h"
#include "ZyPage3.h"

bool ZyProcess::Create(HWND parent, int x, int y) {
    return StaticControl::Create("", WS_VISIBLE | WS_CLIPCHILDREN, RECT{x, y, x, y}, parent, 0);
}

// Called again when the DPI changes: the steps taken stay.
bool ZyProcess::Init(skin::Scale scale) {
    HMODULE module = GetModuleHandleW(nullptr);
    scale_ = scale;
    const double factor = scale.Factor();
    const bool loaded = fill_.LoadPngResourceScaled(module, IDP_BAR_FILL, factor, nullptr) &&
                        background_.LoadPngResourceScaled(module, IDP_BAR_BACKGROUND, factor, nullptr);
    // The same time at any scale: a step is a column of the 96-DPI bar.
    columns_ = static_cast<unsigned>(background_.Width() / factor + 0.5);
    SetWindowPos(hwnd_, nullptr, 0, 0, background_.Width(), background_.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    return loaded;
}

bool ZyProcess::OnMessage(framework::Message& m) {
    switch (m.id) {
    case WM_PAINT:
        Paint();
        return true;
    case WM_TIMER:
        if (m.wParam != kTimerId) return true;  // not ours: dropped
        Tick();
        return false;
    case WM_ERASEBKGND:
        m.result = TRUE;  // Paint covers every pixel
        return true;
    default:
        return false;
    }
}

void ZyProcess::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    // Composed off screen and copied in one step: no flicker.
    kit::Surface frame = kit::Surface::Compatible(dc, background_.Width(), background_.Height());
    if (frame) {
        if (backdrop_ && backdrop_->Handle()) {
            RECT bar{}, slides{};
            GetWindowRect(hwnd_, &bar);
            GetWindowRect(backdrop_->Handle(), &slides);
            backdrop_->DrawCurrent(frame.Dc(), slides.left - bar.left, slides.top - bar.top);
        }
        background_.Draw(frame.Dc(), 0, 0);
        for (unsigned i = 0; i < steps_; ++i) fill_.Draw(frame.Dc(), scale_.Px(static_cast<int>(i)), 0);
        BitBlt(dc, 0, 0, background_.Width(), fill_.Height(), frame.Dc(), 0, 0, SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
}

void ZyProcess::Tick() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    const int before = Percent();
    ++steps_;
    if (Percent() != before && percentChanged_) percentChanged_();
    if (steps_ >= columns_) {
        // The bar's parent is the progress host; its parent the main window.
        PostMessageW(GetParent(GetParent(hwnd_)), WM_PROGRESS_FULL, 0, 0);
        timer_.Stop();
    }
}
