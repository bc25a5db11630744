/*
 * Keeps pixels as four bytes each, blue, green, red and alpha, in a buffer that several pictures
 * may share. Writers reach it through Writable(), which first copies a shared buffer, so that a
 * change stays in one picture; Assign and Empty let go of the buffer instead.
 */
#include "Picture.h"

#include <algorithm>
#include <utility>

namespace kit {

Picture Picture::Sized(int width, int height) {
    Picture p;
    // Multiplied in 64 bits: 65536 x 65536 would overflow an int.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return p;
    std::vector<uint8_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // The new picture is opaque black.
    for (size_t i = 3; i < bits.size(); i += 4) bits[i] = 255;
    p.Assign(width, height, std::move(bits), false);
    return p;
}

void Picture::Assign(int width, int height, std::vector<uint8_t> bgra, bool hasAlpha) {
    width_ = width;
    height_ = height;
    bits_ = std::make_shared<std::vector<uint8_t>>(std::move(bgra));
    hasAlpha_ = hasAlpha;
}

void Picture::Empty() {
    width_ = height_ = 0;
    hasAlpha_ = false;
    bits_.reset();
}

std::vector<uint8_t>& Picture::Writable() {
    if (!bits_) bits_ = std::make_shared<std::vector<uint8_t>>();
    if (bits_.use_count() > 1) bits_ = std::make_shared<std::vector<uint8_t>>(*bits_);
    return *bits_;
}

uint8_t* Picture::MutableBits() { return Writable().data(); }

Bgra Picture::Pixel(int x, int y) const {
    if (!Inside(x, y)) return {};
    const uint8_t* p = Bits() + Offset(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Picture::SetPixelColour(int x, int y, uint32_t colorRef) {
    if (!Inside(x, y)) return;
    uint8_t* p = &Writable()[Offset(x, y)];
    // A COLORREF has red in its lowest byte: 0x00112233 stores blue 0x11, green 0x22, red 0x33.
    // Alpha is kept.
    p[0] = static_cast<uint8_t>(colorRef >> 16);
    p[1] = static_cast<uint8_t>(colorRef >> 8);
    p[2] = static_cast<uint8_t>(colorRef);
}

void Picture::Clear(uint8_t value) {
    if (IsEmpty()) return;
    auto& bits = Writable();
    for (size_t i = 0; i < bits.size(); i += 4) bits[i] = bits[i + 1] = bits[i + 2] = value;
}

void Picture::CreateAlphaChannel() {
    if (IsEmpty()) return;
    // Set first: SetAlpha does nothing while there is no alpha channel.
    hasAlpha_ = true;
    SetAlpha(255);
}

void Picture::SetAlpha(uint8_t level) {
    if (!hasAlpha_ || IsEmpty()) return;
    auto& bits = Writable();
    for (size_t i = 3; i < bits.size(); i += 4) bits[i] = level;
}

bool Picture::Crop(int left, int top, int right, int bottom, Picture& target) const {
    // The rectangle is cut to the picture: from -5 to 20 on a width of 10 leaves 0 to 10.
    const int l = std::max(left, 0), t = std::max(top, 0);
    const int r = std::min(right, width_), b = std::min(bottom, height_);
    if (IsEmpty() || l >= r || t >= b) {
        target.Empty();
        return false;
    }
    const int w = r - l, h = b - t;
    std::vector<uint8_t> bits(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = Bits() + Offset(l, t + row);
        std::copy(src, src + rowBytes,
                  bits.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * rowBytes));
    }
    // The rows are already copied, so target may be this very picture.
    target.Assign(w, h, std::move(bits), hasAlpha_);
    return true;
}

}  // namespace kit
