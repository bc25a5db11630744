#include "TextAndImage.h"

#include "ImageRegistry.h"
#include "Text.h"

namespace skin {

MyText::MyText(int x, int y, HWND hwnd, std::string text, int fontHeight, COLORREF colour)
    : BaseControl(x, y, 0, 0, 0, hwnd), fontHeight_(fontHeight), colour_(colour) {
    SetText(std::move(text));
    // The face name is the text itself, which names no font: the mapper
    // picks a face for the height and the character set alone. The set is
    // GB2312's whatever code page the machine runs, so every machine draws
    // the same Simplified Chinese face.
    font_.Reset(CreateFontW(fontHeight_, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, GB2312_CHARSET,
                            OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, drawn_.c_str()));
}

void MyText::SetText(std::string text) {
    text_ = std::move(text);
    drawn_ = framework::WideFromGbk(text_);
}

void MyText::Draw(HDC dc) {
    if (text_.empty()) return;
    SetBkMode(dc, TRANSPARENT);
    kit::SelectObjectScope font(dc, font_.Get());
    const COLORREF previous = SetTextColor(dc, colour_);
    TextOutW(dc, X(), Y(), drawn_.data(), static_cast<int>(drawn_.size()));
    SetTextColor(dc, previous);
}

Image::Image(int x, int y, HWND hwnd, const std::string& path, kit::PictureCache* cache)
    : BaseControl(x, y, 0, 0, 0, hwnd) {
    picture_.LoadPngResource(SkinModule(), ResourceNumber(path) & 0xFFFF, cache);
}

void Image::Draw(HDC dc) { picture_.Draw(dc, X(), Y()); }

}  // namespace skin
