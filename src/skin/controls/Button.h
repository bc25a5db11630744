// A bar button: an icon from a picture file placed in its bar's row, drawn
// over the bar's hover and pressed backgrounds; may open a drop-down bar.
#pragma once

#include <string>

#include "BaseControl.h"
#include "KitImage.h"

namespace skin {

class ToolBar;

class Button : public BaseControl {
public:
    Button(int x, int y, int width, int height, int id, const std::string& iconFile, HWND hwnd);

    // Takes the next place in the bar's row; nothing without a bar.
    void Place();
    void Draw(HDC dc) override;

    ToolBar* Bar() const;
    void SetDropBar(ToolBar* bar) { dropBar_ = bar; }
    ToolBar* DropBar() const { return dropBar_; }
    bool Selected() const { return selected_; }
    void SetSelected(bool selected) { selected_ = selected; }
    int DrawX() const { return drawX_; }
    int DrawY() const { return drawY_; }
    const kit::KitImage& Icon() const { return icon_; }

private:
    void DrawIcon(HDC dc, int dx, int dy) const;

    kit::KitImage icon_;
    int drawX_, drawY_, placedY_;
    bool selected_ = false;
    ToolBar* dropBar_ = nullptr;
};

}  // namespace skin
