// The passive controls: one line of text, and a picture from a resource.
// Both draw where their element says; negative positions are not resolved.
#pragma once

#include <string>

#include "BaseControl.h"
#include "GdiOwners.h"
#include "KitImage.h"

namespace skin {

class MyText : public BaseControl {
public:
    // text: GBK, as the layout stores it.
    MyText(int x, int y, HWND hwnd, std::string text, int fontHeight, COLORREF colour, Scale scale = {});
    void Draw(HDC dc) override;
    // The font keeps the face derived from the first text.
    void SetText(std::string text);
    const std::string& Text() const { return text_; }
    COLORREF Colour() const { return colour_; }
    int FontHeight() const { return fontHeight_; }

private:
    void OnRescale() override { MakeFont(); }
    void MakeFont();

    std::string text_;
    std::wstring drawn_;  // text_ decoded once: drawing never converts
    std::wstring face_;   // the first text, kept when the font is made again
    kit::Font font_;
    int fontHeight_;
    COLORREF colour_;
};

class Image : public BaseControl {
public:
    Image(int x, int y, HWND hwnd, const std::string& path, kit::PictureCache* cache = nullptr, Scale scale = {});
    void Draw(HDC dc) override;
    const kit::KitImage& Picture() const { return picture_; }

private:
    void OnRescale() override { Load(); }
    void Load();

    int resourceNumber_;
    kit::PictureCache* cache_;
    kit::KitImage picture_;
};

}  // namespace skin
