#include "TextAndImage.h"

#include "ImageRegistry.h"

namespace skin {

MyText::MyText(int x, int y, HWND hwnd, std::string text, int fontHeight, COLORREF colour)
    : BaseControl(x, y, 0, 0, 0, hwnd), text_(std::move(text)), fontHeight_(fontHeight), colour_(colour) {
    // The face name is the text itself, which names no font: the mapper
    // picks a face for the height and the character set alone.
    font_.Reset(CreateFontA(fontHeight_, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, text_.c_str()));
}

void MyText::Draw(HDC dc) {
    if (text_.empty()) return;
    SetBkMode(dc, TRANSPARENT);
    kit::SelectObjectScope font(dc, font_.Get());
    const COLORREF previous = SetTextColor(dc, colour_);
    TextOutA(dc, X(), Y(), text_.data(), static_cast<int>(text_.size()));
    SetTextColor(dc, previous);
}

Image::Image(int x, int y, HWND hwnd, const std::string& path, kit::PictureCache* cache)
    : BaseControl(x, y, 0, 0, 0, hwnd) {
    picture_.LoadPngResource(SkinModule(), ResourceNumber(path) & 0xFFFF, cache);
}

void Image::Draw(HDC dc) { picture_.Draw(dc, X(), Y()); }

}  // namespace skin
