// The picture viewer's operations of the interface: body geometry, showing
// a picture, full screen, scrolling, title text, bar arrangement.
#include "SkinEngine.h"

namespace skin {

int SkinEngine::GetBodyX(int i) { return WindowAt(i) ? WindowAt(i)->Body().x : 0; }
int SkinEngine::GetBodyY(int i) { return WindowAt(i) ? WindowAt(i)->Body().y : 0; }
int SkinEngine::GetBodyWidth(int i) { return WindowAt(i) ? WindowAt(i)->Body().width : 0; }
int SkinEngine::GetBodyHeight(int i) { return WindowAt(i) ? WindowAt(i)->Body().height : 0; }

// Replaces the layout's background with a picture file, centres it and has the first page draw it.
// A null path is loaded as an empty one. The steps after loading depend on the new picture's size.
void SkinEngine::ShowPicture(const char* path, int x, int y) {
    background_.Empty();
    // Otherwise BackgroundPicture would later decode the layout's picture over this one.
    backgroundPending_ = false;
    background_.LoadFile(path ? path : "");
    mainWindow* first = First();
    if (first) first->SetBackgroundPicture(background_);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    screenWidth_ = desktop.right - desktop.left;
    screenHeight_ = desktop.bottom - desktop.top;
    // Leaves 100 pixels for margins: a 1920 x 1080 desktop gives a fit box of 1820 x 980.
    shared_.fitBox = {static_cast<unsigned>(desktop.right - 100), static_cast<unsigned>(desktop.bottom - 100)};
    const Point centre = CentrePicture(static_cast<unsigned>(background_.Width()),
                                       static_cast<unsigned>(background_.Height()), shared_.fitBox,
                                       {static_cast<unsigned>(screenWidth_), static_cast<unsigned>(screenHeight_)});
    // The centred position is stored even when the caller gives its own, so PicturePosition
    // reports the centre and not where the picture was drawn.
    pictureX_ = centre.x;
    pictureY_ = centre.y;
    // One -1 is enough to centre both: (-1, 40) ignores the 40.
    if (x == -1 || y == -1) {
        x = pictureX_;
        y = pictureY_;
    }
    if (first) first->DrawBackground(x, y);
}

void SkinEngine::CommitScroll() {
    if (mainWindow* first = First()) first->CommitScroll();
}

void SkinEngine::FillCanvas(COLORREF colour) {
    if (mainWindow* first = First()) first->FillCanvas(colour);
}

// Prepares the full-screen image in memory: a darkened copy of the screen, the picture, then the
// fade overlay. The returned DC belongs to fullScreen_, which PaintFullScreen copies from. If the
// surface cannot be made it returns null with the window already resized but the shown picture
// unchanged.
HDC SkinEngine::EnterFullScreen(HWND hwnd, const char* path) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    screenWidth_ = desktop.right;
    screenHeight_ = desktop.bottom;
    SetWindowPos(hwnd, nullptr, 0, 0, screenWidth_, screenHeight_, SWP_NOZORDER | SWP_NOREDRAW);
    {
        kit::WindowDc screen(nullptr);
        fullScreen_ = kit::Surface::Compatible(screen.Get(), screenWidth_, screenHeight_);
        if (!fullScreen_) return nullptr;
        const RECT all{0, 0, screenWidth_, screenHeight_};
        FillRect(fullScreen_.Dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Blended over black, 150 of 255 keeps about 59 percent of the brightness: a value of 200
        // becomes about 118.
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, 150, 0};
        kit::AlphaBlend(fullScreen_.Dc(), 0, 0, screenWidth_, screenHeight_, screen.Get(), 0, 0,
                        screenWidth_, screenHeight_, bf);
    }
    // Must precede FitPicture and the drawing, as it sets the picture, the fit box and the centred
    // position they use.
    ShowPicture(path, -1, -1);
    const Size size = FitPicture(static_cast<unsigned>(background_.Width()),
                                 static_cast<unsigned>(background_.Height()), shared_.fitBox);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    background_.Draw(fullScreen_.Dc(), pictureX_, pictureY_, w, h);
    if (mainWindow* first = First()) {
        const kit::KitImage overlay = first->FadeOverlay();
        overlay.Draw(fullScreen_.Dc(), pictureX_, pictureY_, w, h);
    }
    return fullScreen_.Dc();
}

void SkinEngine::PaintFullScreen(HWND hwnd) {
    if (!fullScreen_) return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    kit::WindowDc dc(hwnd);
    // The right and bottom edges serve as width and height because EnterFullScreen puts the window
    // at (0, 0).
    BitBlt(dc.Get(), 0, 0, r.right, r.bottom, fullScreen_.Dc(), 0, 0, SRCCOPY);
}

// Only stores the offset; it shows at the next paint, and CommitScroll moves the canvas pixels by
// it and resets it to zero.
void SkinEngine::SetScrollOffset(int x, int y) { shared_.scroll = {x, y}; }

void SkinEngine::SetTitleText(HWND hwnd, const char* text) {
    if (mainWindow* w = FindWindow(hwnd)) w->SetTitleText(text ? text : "");
}

// The result tells whether the document was saved, not whether the buttons moved: they are
// rearranged before the save is tried.
bool SkinEngine::ArrangeBarButtons(const int* order, int count) {
    mainWindow* first = First();
    if (!first) return false;
    first->ArrangeBarButtons(order, count);
    // A document parsed from a buffer has no file name: the save fails.
    return document_.SaveFile();
}

// Without a bound page these give 0, so 0 can also mean that there is no page.
COLORREF SkinEngine::GetBackgroundColour() { return First() ? First()->BackgroundColour() : 0; }
int SkinEngine::GetCommittedScrollX() { return First() ? static_cast<int>(First()->CommittedScroll().x) : 0; }
int SkinEngine::GetCommittedScrollY() { return First() ? static_cast<int>(First()->CommittedScroll().y) : 0; }

}  // namespace skin
