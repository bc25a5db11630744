/*
 * Places a button in its tool bar's row and paints it by state, showing or hiding its drop-down
 * bar along the way. Place needs the parent bar set beforehand, and Draw refreshes the hit
 * rectangle before it paints.
 */
#include "Button.h"

#include "ToolBar.h"

namespace skin {

Button::Button(int x, int y, int width, int height, int id, const std::string& iconFile, HWND hwnd)
    : BaseControl(x, y, width, height, id, hwnd), drawX_(x), drawY_(y), placedY_(y) {
    icon_.LoadFile(iconFile);
}

ToolBar* Button::Bar() const { return dynamic_cast<ToolBar*>(Parent()); }

void Button::Place() {
    ToolBar* bar = Bar();
    if (!bar) return;
    const Placement p = PlaceInFlow(bar->Flow(), X(), Y(), Width());
    drawX_ = p.drawX;
    drawY_ = placedY_ = p.drawY;
}

void Button::DrawIcon(HDC dc, int dx, int dy) const {
    const Placement at = CentredIcon(drawX_, drawY_, Width(), Height(), icon_.Width(), icon_.Height());
    icon_.Draw(dc, at.drawX + dx, at.drawY + dy);
}

void Button::Draw(HDC dc) {
    ToolBar* bar = Bar();
    if (!bar) return;  // a button outside any bar is never painted
    // placedY_ keeps the unresolved value, so each draw follows the window's current height: -40
    // in a 600-pixel window draws at 560.
    if (placedY_ < 0) drawY_ = placedY_ + WindowSize().cy;
    SetRect(drawX_, drawY_, drawX_ + Width(), drawY_ + Height());
    switch (State()) {
    case Normal:
        if (dropBar_) {
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(Window(), &cursor);
            // The drop-down bar stays open while the cursor is over it, though the button itself
            // is back to normal.
            if (!dropBar_->HitRect().Contains(cursor.x, cursor.y)) dropBar_->SetHidden(true);
        }
        break;
    case Hover:
        bar->HoverBack().Draw(dc, drawX_, drawY_, Width(), Height());
        if (dropBar_) dropBar_->SetHidden(false);
        break;
    case Pressed:
        bar->PressedBack().Draw(dc, drawX_, drawY_, Width(), Height());
        if (bar->IsMove()) DrawIcon(dc, 1, 1);
        // Clearing comes first, so this button ends up selected.
        bar->ClearSelection();
        selected_ = true;
        return;
    default:
        break;
    }
    if (bar->TabStyle() && selected_) bar->PressedBack().Draw(dc, drawX_, drawY_, Width(), Height());
    DrawIcon(dc, 0, 0);
}

}  // namespace skin
