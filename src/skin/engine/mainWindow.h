// The page object: one bound window, its controls, and how it is composed
// from the shared canvas, the frame and the controls.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "BaseControl.h"
#include "GdiOwners.h"
#include "ImageRegistry.h"
#include "KitImage.h"
#include "LayoutPlan.h"
#include "MouseTracking.h"
#include "SharedCanvas.h"
#include "SkinShared.h"

class TiXmlElement;

namespace skin {

class ToolBar;
class Button;

struct PageBinding {
    HWND hwnd = nullptr;
    const kit::KitImage* background = nullptr;  // copied
    ImageEntries entries;
    const TiXmlElement* page = nullptr;
    SkinShared* shared = nullptr;
    // The engine's canvas: empty when this page is the first bound, which
    // then creates it and draws the background on it.
    SharedCanvas* canvas = nullptr;
    kit::PictureCache* pictures = nullptr;  // decoded resources shared by pages
    Scale scale;                            // the window's DPI
    // The fade overlay's picture file, read by the first page; none: no
    // overlay. The exported viewer names one in the current directory; the
    // installer, which runs elevated from a download folder, never does.
    const char* overlayFile = nullptr;
};

class mainWindow {
public:
    explicit mainWindow(const PageBinding& binding);
    virtual ~mainWindow();
    mainWindow(const mainWindow&) = delete;
    mainWindow& operator=(const mainWindow&) = delete;

    virtual IntPair ParsePair(const char* text);

    void PaintWindow();
    // The window composed in memory at its client size; kept between paints
    // while the size stays (SetLiteralPaint makes it new every time).
    const kit::Surface& Compose();
    void SetLiteralPaint(bool literal) { literalPaint_ = literal; }
    int MouseEvent(int x, int y, unsigned char pressState, HintBuffer hint);

    // Canvas owner, or the first window for ShowPicture.
    void DrawBackground(int x, int y);
    void SetBackgroundPicture(const kit::KitImage& picture);
    void CommitScroll();
    void FillCanvas(COLORREF colour);
    void SetTitleText(const std::string& text);
    bool ArrangeBarButtons(const int* order, int count);
    void TickAnimations();
    // The window's DPI changed: controls, pictures, fonts and size follow.
    void Rescale(Scale scale);
    const Scale& GetScale() const { return scale_; }
    // The skin button that shows the keyboard's focus mark; 0 for none.
    // False when the page has no such button.
    bool SetFocusControl(int id);
    int FocusControl() const { return focusId_; }
    // The mark around a rectangle instead; an empty one for none.
    void SetFocusRect(const Rect& rect);

    HWND Window() const { return hwnd_; }
    SharedCanvas* Canvas() const { return canvas_; }
    COLORREF BackgroundColour() const { return backgroundColour_; }
    struct BodyRect { int x = 0, y = 0, width = 0, height = 0; };
    const BodyRect& Body() const { return body_; }
    POINT CommittedScroll() const { return committedScroll_; }
    const kit::KitImage& FadeOverlay() const { return overlay_; }
    const kit::KitImage& BackgroundPicture() const { return background_; }
    IntPair Position() const { return {x_, y_}; }
    int Style() const { return style_; }
    int BarCapacity() const { return barCapacity_; }

    const std::vector<BaseControl*>& Controls() const { return controls_; }
    const std::vector<BaseControl*>& HitList() const { return hitList_; }
    const std::vector<Button*>& BarButtons() const { return barButtons_; }
    const std::vector<ToolBar*>& ToolBars() const { return toolBars_; }

private:
    void ComputeBackgroundColour();
    void ReadPage(const TiXmlElement& page);
    void ReadControls(const PagePlan& plan);
    BaseControl* CreateControl(const ElementPlan& e, BaseControl* parent);
    void DrawFrame(HDC dc, int width, int height);
    void DrawPicture(HDC dc, int x, int y);
    void DrawFocusMark(HDC dc);

    HWND hwnd_;
    kit::KitImage background_;
    kit::KitImage overlay_;
    ImageEntries entries_;
    SkinShared& shared_;
    SharedCanvas* canvas_;
    kit::PictureCache* pictures_;
    std::string exeFolder_;

    int x_ = 0, y_ = 0, width_ = 0, height_ = 0, style_ = 0;
    int layoutWidth_ = 0, layoutHeight_ = 0;  // the page's size in layout units
    Scale scale_;
    int focusId_ = 0;
    Rect focusRect_;
    COLORREF backgroundColour_ = kEmptyBackgroundColour;
    BodyRect body_;
    std::string title_;
    int barCapacity_ = 0;
    POINT committedScroll_{};

    std::vector<std::unique_ptr<BaseControl>> owned_;
    std::vector<BaseControl*> controls_;
    std::vector<Button*> barButtons_;
    std::vector<BaseControl*> hitList_;
    std::vector<ToolBar*> toolBars_;

    bool literalPaint_ = false;
    kit::Surface composition_;
    kit::Surface frameInk_;  // one black and one white pixel the frame is blended from
};

}  // namespace skin
