// A picture in memory, a value type: top-down 32-bit BGRA with straight (not premultiplied)
// colour. Pictures without an alpha channel keep alpha 255 everywhere and
// draw opaque. No Windows here, so every pixel rule is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

struct Bgra {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

class Picture {
public:
    Picture() = default;

    // A blank picture: black, no alpha channel. Non-positive or huge sizes
    // give an empty picture.
    static Picture Sized(int width, int height);

    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasAlpha() const { return hasAlpha_; }
    void Empty();

    // Out-of-range coordinates read a zero pixel and write nothing.
    Bgra Pixel(int x, int y) const;
    // colorRef is a Windows colour reference: low byte red.
    void SetPixelColour(int x, int y, uint32_t colorRef);
    void Clear(uint8_t value);          // every colour byte, alpha kept
    void CreateAlphaChannel();          // alpha 255 everywhere
    void SetAlpha(uint8_t level);

    // The part [left, right) x [top, bottom), clipped to the picture; false
    // and an empty target when nothing of it lies inside.
    bool Crop(int left, int top, int right, int bottom, Picture& target) const;

    const uint8_t* Bits() const { return bits_ ? bits_->data() : nullptr; }
    uint8_t* MutableBits();
    // Decoders fill a picture through this.
    void Assign(int width, int height, std::vector<uint8_t> bgra, bool hasAlpha);

    // Largest picture we accept: guards allocation against hostile headers.
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;

private:
    std::vector<uint8_t>& Writable();  // unshares first
    size_t Offset(int x, int y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    int width_ = 0;
    int height_ = 0;
    bool hasAlpha_ = false;
    // Copies share the pixels until one of them writes: copying a page's
    // background or a cached strip costs nothing.
    std::shared_ptr<std::vector<uint8_t>> bits_;
};

}  // namespace kit
