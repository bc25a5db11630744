#include "TextAndImage.h"

#include "ImageRegistry.h"
#include "Text.h"

namespace skin {

MyText::MyText(int x, int y, HWND hwnd, std::string text, int fontHeight, COLORREF colour, Scale scale)
    : BaseControl(x, y, 0, 0, 0, hwnd, scale), fontHeight_(fontHeight), colour_(colour) {
    SetText(std::move(text));
    face_ = drawn_;
    MakeFont();
}

void MyText::MakeFont() {
    // The face name is the text itself, which names no font: the mapper
    // picks a face for the height and the character set alone. The set is
    // GB2312's whatever code page the machine runs, so every machine draws
    // the same Simplified Chinese face.
    font_.Reset(CreateFontW(Px(fontHeight_), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, GB2312_CHARSET,
                            OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face_.c_str()));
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
    const int x = Px(X()), y = Px(Y()), n = static_cast<int>(drawn_.size());
    TextOutW(dc, x, y, drawn_.data(), n);
    // Where the line stands, for whoever reads the page out.
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, drawn_.data(), n, &extent)) SetRect(x, y, x + extent.cx, y + extent.cy);
    SetTextColor(dc, previous);
}

Image::Image(int x, int y, HWND hwnd, const std::string& path, kit::PictureCache* cache, Scale scale)
    : BaseControl(x, y, 0, 0, 0, hwnd, scale), resourceNumber_(ResourceNumber(path) & 0xFFFF), cache_(cache) {
    Load();
}

void Image::Load() {
    picture_.Empty();
    picture_.LoadPngResourceScaled(SkinModule(), resourceNumber_, GetScale().Factor(), cache_);
}

void Image::Draw(HDC dc) { picture_.Draw(dc, Px(X()), Px(Y())); }

}  // namespace skin
