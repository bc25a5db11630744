// The progress bar: time-driven, one pixel every 25 ms; when full it tells
// the main window once and stops.
#pragma once

#include <functional>

#include "Handles.h"
#include "KitImage.h"
#include "Scale.h"
#include "StaticControl.h"

class ZyPage3;

class ZyProcess : public framework::StaticControl {
public:
    static constexpr UINT_PTR kTimerId = 2;
    static constexpr UINT kPeriodMs = 25;

    // A visible child at (x, y); its size comes with Init.
    bool Create(HWND parent, int x, int y);
    // Loads the pictures and takes the background's size. False when a
    // picture is missing.
    bool Init(skin::Scale scale = {});
    bool StartTimer() { return timer_.Start(hwnd_, kTimerId, kPeriodMs); }
    void StopTimer() { timer_.Stop(); }
    // The sibling the bar lies over: its picture shows through the bar's
    // transparent corners.
    void SetBackdrop(const ZyPage3* slides) { backdrop_ = slides; }
    // Called whenever the percentage shown changes.
    void OnPercentChange(std::function<void()> changed) { percentChanged_ = std::move(changed); }
    unsigned Steps() const { return steps_; }
    // How full the bar is, 0 to 100.
    int Percent() const { return columns_ ? static_cast<int>(steps_ * 100 / columns_) : 0; }

private:
    bool OnMessage(framework::Message& m) override;
    void Paint();
    void Tick();

    kit::KitImage background_;
    kit::KitImage fill_;
    unsigned steps_ = 0;
    unsigned columns_ = 0;  // the bar's width in layout units: one step each
    skin::Scale scale_;
    const ZyPage3* backdrop_ = nullptr;
    framework::WindowTimer timer_;
    std::function<void()> percentChanged_;
};
