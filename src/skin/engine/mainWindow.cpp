/*
 * Binds one window to the engine's shared canvas and keeps its background, scale, focus mark and
 * bar buttons current. The first page finds the canvas empty, so its constructor works out the
 * background colour, creates the canvas and draws the picture before reading the page. Scale and
 * focus changes update members and then invalidate the window, while DrawBackground draws on the
 * canvas at once. The colour and the fit box are also kept in the shared skin state.
 */
#include "mainWindow.h"

#include <tinyxml.h>

#include "Button.h"
#include "SystemButton.h"
#include "TextAndImage.h"
#include "ToolBar.h"

namespace skin {

mainWindow::mainWindow(const PageBinding& b)
    : hwnd_(b.hwnd),
      background_(b.background ? *b.background : kit::KitImage()),
      entries_(b.entries),
      shared_(*b.shared),
      canvas_(b.canvas),
      pictures_(b.pictures),
      scale_(b.scale) {
    if (b.overlayFile) overlay_.LoadFile(b.overlayFile);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The picture may take the screen less 100 pixels each way; a 1920 by 1080 screen gives a box
    // of 1820 by 980.
    shared_.fitBox = {static_cast<unsigned>(cx - 100), static_cast<unsigned>(cy - 100)};
    if (!*canvas_) {
        // First window: the canvas is made here and kept by the engine.
        ComputeBackgroundColour();
        const Size drawn = FitPicture(static_cast<unsigned>(background_.Width()),
                                      static_cast<unsigned>(background_.Height()), shared_.fitBox);
        // Room for the picture and a page a little larger than it.
        canvas_->Create(static_cast<int>(drawn.width) + 64, static_cast<int>(drawn.height) + 64, cx + 15, cy + 200,
                        backgroundColour_);
        DrawPicture(canvas_->ForReading(0, 0, 1, 1), 0, 0);
    }
    if (b.page) ReadPage(*b.page);
}

mainWindow::~mainWindow() = default;

IntPair mainWindow::ParsePair(const char* text) { return ParsePairText(text); }

// Takes the colour from the picture's mean, so it has to run again when background_ changes. While
// the constructor runs it, toolBars_ is still empty and the last loop does nothing.
void mainWindow::ComputeBackgroundColour() {
    backgroundColour_ = MeanColour(background_.Pixels());
    // The overlay fades into the background colour.
    for (int y = 0; y < overlay_.Height(); ++y)
        for (int x = 0; x < overlay_.Width(); ++x) overlay_.SetPixelColour(x, y, backgroundColour_);
    shared_.backgroundColour = backgroundColour_;
    for (ToolBar* bar : toolBars_) bar->RefreshBackgrounds();
}

void mainWindow::DrawBackground(int x, int y) {
    if (!*canvas_) return;
    const HDC dc = canvas_->Full();
    kit::Brush fill(CreateSolidBrush(backgroundColour_));
    const RECT all = canvas_->FullRect();
    // The picture may be smaller than the canvas or move with x and y, so the old pixels are
    // painted over first.
    FillRect(dc, &all, fill.Get());
    DrawPicture(dc, x, y);
}

void mainWindow::DrawPicture(HDC dc, int x, int y) {
    const Size size = FitPicture(static_cast<unsigned>(background_.Width()),
                                 static_cast<unsigned>(background_.Height()), shared_.fitBox);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    background_.Draw(dc, x, y, w, h);
    overlay_.Draw(dc, x, y, w, h);
}

// The argument must not be this window's own BackgroundPicture, because background_ is emptied
// before the copy. The canvas is not drawn here; DrawBackground does that.
void mainWindow::SetBackgroundPicture(const kit::KitImage& picture) {
    background_.Empty();
    background_ = picture;
    ComputeBackgroundColour();
}

int mainWindow::MouseEvent(int x, int y, unsigned char pressState, HintBuffer hint) {
    std::vector<ControlCore*> cores(hitList_.begin(), hitList_.end());
    return TrackMouse(cores, x, y, pressState, hint, [this](const Rect& r) {
        const RECT rc{r.left, r.top, r.right, r.bottom};
        InvalidateRect(hwnd_, &rc, FALSE);
    });
}

void mainWindow::SetTitleText(const std::string& text) {
    title_ = text;
    for (BaseControl* c : controls_) {
        if (c->TypeName() == "TitleText") {
            static_cast<MyText*>(c)->SetText(text);
            return;
        }
    }
}

void mainWindow::Rescale(Scale scale) {
    if (scale == scale_) return;
    scale_ = scale;
    for (const auto& c : owned_) c->Rescale(scale);
    if (layoutWidth_ > 0 && layoutHeight_ > 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, scale_.Px(layoutWidth_), scale_.Px(layoutHeight_),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    composition_.Reset();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

bool mainWindow::SetFocusControl(int id) {
    bool found = id == 0;
    for (BaseControl* c : hitList_) found = found || c->Id() == id;
    // An unknown id clears the button mark and still returns false.
    if (!found) id = 0;
    if (id == focusId_ && (id == 0 || focusRect_ == Rect{})) return found;
    focusId_ = id;
    if (id != 0) focusRect_ = {};
    InvalidateRect(hwnd_, nullptr, FALSE);
    return found;
}

void mainWindow::SetFocusRect(const Rect& rect) {
    if (rect == focusRect_ && focusId_ == 0) return;
    focusRect_ = rect;
    // A button mark and a rectangle mark exclude each other, here and in SetFocusControl; an empty
    // rectangle leaves a button's mark alone.
    if (!(rect == Rect{})) focusId_ = 0;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void mainWindow::TickAnimations() {
    for (BaseControl* c : hitList_) {
        if (c->TypeName() == "SystemButton") static_cast<SystemButton*>(c)->Tick();
    }
}

// With a capacity of 5, 3 buttons are placed on the first bar without becoming its items. Of 7,
// positions 0 to 4 become items and 5 and 6 are only placed. From 10 buttons on, positions 5 to 9
// become items of the second bar and later ones are left out.
bool mainWindow::ArrangeBarButtons(const int* order, int count) {
    for (ToolBar* bar : toolBars_) bar->ClearItems();
    const int n = barCapacity_;
    const int b = static_cast<int>(barButtons_.size());
    // Indices outside the order list or the bar button list are skipped.
    auto at = [&](int i) -> Button* {
        if (!order || i < 0 || i >= count || order[i] < 0 || order[i] >= b) return nullptr;
        return barButtons_[static_cast<size_t>(order[i])];
    };
    auto put = [&](int i, size_t barIndex, bool add) {
        Button* button = at(i);
        if (!button || barIndex >= toolBars_.size()) return;
        button->SetParent(toolBars_[barIndex]);
        if (add) toolBars_[barIndex]->AddItem(button);
        button->Place();
    };
    if (b < n) {
        for (int i = 0; i < b; ++i) put(i, 0, false);
    } else {
        for (int i = 0; i < n; ++i) put(i, 0, true);
        if (b - n < n) {
            for (int j = n - 1; j < b; ++j) put(j, 0, false);
        } else {
            for (int i = n; i < 2 * n; ++i) put(i, 1, true);
        }
    }
    return true;
}

}  // namespace skin
