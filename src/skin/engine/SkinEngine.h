// The engine behind DllApp: the layout document, the image registry, the
// bound pages, the background picture and the shared canvas.
#pragma once

#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DllApp.h"
#include "ImageRegistry.h"
#include "KitImage.h"
#include "SkinShared.h"
#include "mainWindow.h"

namespace skin {

class SkinEngine final : public DllApp {
public:
    // Null when the layout does not parse or has no root element. A registry
    // that does not parse is reported through registryError and leaves the
    // registry empty.
    // overlayFile: the fade overlay's picture file (see PageBinding), or
    // none.
    static SkinEngine* Create(const char* layout, size_t layoutLength, const char* registry,
                              size_t registryLength, const std::function<void()>& registryError,
                              const char* overlayFile);

    void AttachPage(HWND hwnd, int pageIndex) override;
    void Release() override;
    void PaintWindow(HWND hwnd) override;
    int MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, char* hintText) override;
    void ResizeWindow(HWND hwnd) override;
    HDC GetCanvasDC() override;
    int GetBodyX(int windowIndex) override;
    int GetBodyY(int windowIndex) override;
    int GetBodyWidth(int windowIndex) override;
    int GetBodyHeight(int windowIndex) override;
    void ShowPicture(const char* path, int x, int y) override;
    void DetachWindow(HWND hwnd) override;
    void CommitScroll() override;
    void FillCanvas(COLORREF colour) override;
    HDC EnterFullScreen(HWND hwnd, const char* path) override;
    void PaintFullScreen(HWND hwnd) override;
    void SetScrollOffset(int x, int y) override;
    void SetTitleText(HWND hwnd, const char* text) override;
    bool ArrangeBarButtons(const int* order, int count) override;
    COLORREF GetBackgroundColour() override;
    int GetCommittedScrollX() override;
    int GetCommittedScrollY() override;
    void TickAnimations(HWND hwnd) override;
    void SetWindowDpi(HWND hwnd, int dpi) override;
    void SetFocusControl(HWND hwnd, int id) override;
    int GetPageControls(HWND hwnd, SkinControlInfo* out, int capacity) override;
    void SetFocusRect(HWND hwnd, const RECT* rect) override;

    // The length-safe form of MouseEvent.
    int MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, HintBuffer hint);

    mainWindow* FindWindow(HWND hwnd) const;
    mainWindow* WindowAt(int index) const;
    size_t PageCount() const { return pages_.size(); }
    size_t WindowCount() const { return windows_.size(); }
    const std::vector<std::unique_ptr<ImageEntry>>& Registry() const { return registry_; }
    const kit::KitImage& BackgroundPicture() const;
    POINT PicturePosition() const { return {pictureX_, pictureY_}; }
    SkinShared& Shared() { return shared_; }

private:
    friend struct std::default_delete<SkinEngine>;
    SkinEngine() = default;
    ~SkinEngine();
    mainWindow* First() const { return windows_.empty() ? nullptr : windows_.front().get(); }
    ImageEntries Entries() const;
    // The background picture as the first page's scale wants it.
    void LoadBackground(Scale scale);
    // The page's pictures (and a background not decoded yet) decoded two
    // at a time before its controls ask.
    void PrefetchPictures(const TiXmlElement& page, Scale scale);

    TiXmlDocument document_;
    std::vector<std::unique_ptr<ImageEntry>> registry_;
    std::vector<const TiXmlElement*> pages_;
    std::vector<std::unique_ptr<mainWindow>> windows_;
    mutable kit::KitImage background_;
    int backgroundResource_ = 0;
    mutable bool backgroundPending_ = false;  // named by the layout, not decoded yet
    Scale backgroundScale_;
    SkinShared shared_;
    SharedCanvas canvas_;
    kit::PictureCache pictures_;
    kit::Surface fullScreen_;
    int screenWidth_ = 0, screenHeight_ = 0;
    int pictureX_ = 0, pictureY_ = 0;
    const char* overlayFile_ = nullptr;
};

}  // namespace skin
