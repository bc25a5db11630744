// The slideshow of the progress page: four pictures, one every 2 s, in a
// ring.
#pragma once

#include <vector>

#include "Handles.h"
#include "KitImage.h"
#include "Scale.h"
#include "StaticControl.h"

class ZyPage3 : public framework::StaticControl {
public:
    static constexpr UINT_PTR kTimerId = 0;
    static constexpr UINT kPeriodMs = 2000;

    bool Create(HWND parent, const RECT& rect);
    // Always four entries; false when one of them did not load.
    bool LoadPictures(skin::Scale scale = {});
    bool StartTimer() { return timer_.Start(hwnd_, kTimerId, kPeriodMs); }
    unsigned Current() const { return current_; }
    // The picture on show, drawn at (x, y) of another surface.
    void DrawCurrent(HDC dc, int x, int y) const;

private:
    bool OnMessage(framework::Message& m) override;
    void Paint();

    unsigned current_ = 0;
    std::vector<kit::KitImage> pictures_;
    framework::WindowTimer timer_;
};
