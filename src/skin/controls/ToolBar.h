// A band across the window: the background under it blended over a solid
// colour in alpha strips, holding bar buttons. Also serves Title and
// FootBar. Cbody only marks the body rectangle.
#pragma once

#include <string>
#include <vector>

#include "BarLayout.h"
#include "BaseControl.h"
#include "GdiOwners.h"
#include "KitImage.h"
#include "SharedCanvas.h"
#include "SkinShared.h"

namespace skin {

class Button;

struct ToolBarArgs {
    int x = 0, y = 0, width = 0, height = 0, id = 0;
    int alpha1 = 0, alpha2 = 0;
    COLORREF maskColor = 0;
    int step = 1;
    SharedCanvas* source = nullptr;  // the shared canvas
    HWND hwnd = nullptr;
    int leftDis = 0, topDis = 0, midDis = 0;
    bool isMove = false;
    bool buttonBkImage = false;
    std::string hoverFile, pressedFile;
    bool isChangeColor = false;
    COLORREF colour1 = 0xFFFFFF, colour2 = 0;
    bool tStyle = false;
};

class ToolBar : public BaseControl {
public:
    ToolBar(const ToolBarArgs& args, const SkinShared& shared);

    void Draw(HDC dc) override;
    // Recolours the button backgrounds after the background colour changed.
    void RefreshBackgrounds();

    void AddItem(Button* button) { items_.push_back(button); }
    void ClearItems();
    void ClearSelection();

    BarFlow& Flow() { return flow_; }
    bool IsMove() const { return isMove_; }
    bool TabStyle() const { return tStyle_; }
    const kit::KitImage& HoverBack() const { return hoverBack_; }
    const kit::KitImage& PressedBack() const { return pressedBack_; }
    const std::vector<Button*>& Items() const { return items_; }
    int DrawX() const { return drawX_; }
    int DrawY() const { return drawY_; }

private:
    void FillBackgrounds(COLORREF hoverColour, COLORREF pressedColour);
    kit::Surface Render(SIZE window);

    const SkinShared& shared_;
    BandGradient gradient_;
    kit::Brush brush_;
    SharedCanvas* source_;
    BarFlow flow_;
    int drawX_ = 0, drawY_ = 0;
    bool isMove_, isChangeColor_, buttonBkImage_, tStyle_;
    int fillWidth_ = 0, fillHeight_ = 0;
    COLORREF colour1_, colour2_;
    kit::KitImage hoverBack_, pressedBack_;
    std::vector<Button*> items_;
};

class Cbody : public BaseControl {
public:
    Cbody(int x, int y, int width, int height, int id, HWND hwnd) : BaseControl(x, y, width, height, id, hwnd) {}
    void Draw(HDC) override {}
};

}  // namespace skin
