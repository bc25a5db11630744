#include "ZyPage3.h"

#include "ResourceIds.h"

bool ZyPage3::Create(HWND parent, const RECT& rect) {
    // Clipped by the bar that lies over it, so it never paints over the bar.
    return StaticControl::Create("", WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect, parent, 0);
}

bool ZyPage3::LoadPictures(skin::Scale scale) {
    current_ = 0;
    pictures_.clear();
    bool all = true;
    HMODULE module = GetModuleHandleW(nullptr);
    for (int i = 0; i < IDP_SLIDE_COUNT; ++i) {
        pictures_.emplace_back();
        all = pictures_.back().LoadPngResourceScaled(module, IDP_SLIDE_FIRST + i, scale.Factor(), nullptr) && all;
    }
    return all;
}

bool ZyPage3::OnMessage(framework::Message& m) {
    switch (m.id) {
    case WM_PAINT:
        Paint();
        return true;
    case WM_TIMER:
        ++current_;  // wraps at the next paint
        InvalidateRect(hwnd_, nullptr, FALSE);
        // A sibling over the slides shows them through its transparent parts.
        for (HWND sibling = GetWindow(hwnd_, GW_HWNDFIRST); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT))
            if (sibling != hwnd_) InvalidateRect(sibling, nullptr, FALSE);
        return false;
    case WM_ERASEBKGND:
        m.result = TRUE;  // Paint covers every pixel
        return true;
    default:
        return false;
    }
}

void ZyPage3::DrawCurrent(HDC dc, int x, int y) const {
    if (pictures_.empty()) return;
    pictures_[current_ < pictures_.size() ? current_ : 0].Draw(dc, x, y);
}

void ZyPage3::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (current_ >= pictures_.size()) current_ = 0;
    if (!pictures_.empty()) {
        const kit::KitImage& first = pictures_.front();
        kit::Surface frame = kit::Surface::Compatible(dc, first.Width(), first.Height());
        if (frame) {
            pictures_[current_].Draw(frame.Dc(), 0, 0);
            // The window is smaller than the pictures: their edges are cut.
            BitBlt(dc, 0, 0, first.Width(), first.Height(), frame.Dc(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(hwnd_, &ps);
}
