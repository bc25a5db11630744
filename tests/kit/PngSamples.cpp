/*
 * Writes small PNG files in memory and predicts what each of their pixels decodes to.
 * AllPngSamples lists the forms, MakePng encodes one of them, and SampleLevel and SampleAlpha give
 * the expected 8-bit results. Writer and predictions share Raw and RawAlpha, so a changed pattern
 * reaches both; the palette and transparency rules are spelled out on each side and must be
 * changed together.
 */
#include "PngSamples.h"

#include <png.h>

#include <stdexcept>

namespace kit_test {

namespace {
constexpr int kW = 5, kH = 3;

int MaxValue(int depth) { return (1 << depth) - 1; }
// A palette sample has four entries whatever its depth, so its indices wrap at 4; other types wrap
// at the depth's full range. At 1 bit, (3, 1) gives 5 % 2 = 1.
int Raw(const PngSample& s, int x, int y) {
    const int levels = s.colorType == PNG_COLOR_TYPE_PALETTE ? 4 : MaxValue(s.bitDepth) + 1;
    return (x + 2 * y) % levels;
}
// Starts at 0, fully transparent, and wraps only in the last column: (4, 1) gives 260 % 256 = 4.
int RawAlpha(int x, int y) { return (x * 60 + y * 20) % 256; }

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The vector needs no flushing, but a null callback would make libpng use its default one, which
// expects a FILE.
void Flush(png_structp) {}

// The index counts samples, not pixels. 16-bit values go high byte first; below 8 bits the
// leftmost sample takes the highest bits. At depth 2, index 5 lands in byte 1 with shift 8 - 2 * 2
// = 4. Packed values are ORed in, so the row must start zeroed.
void Put(std::vector<uint8_t>& row, int depth, int index, int value) {
    if (depth == 16) {
        row[static_cast<size_t>(index) * 2] = static_cast<uint8_t>(value >> 8);
        row[static_cast<size_t>(index) * 2 + 1] = static_cast<uint8_t>(value);
    } else if (depth == 8) {
        row[static_cast<size_t>(index)] = static_cast<uint8_t>(value);
    } else {
        const int perByte = 8 / depth;
        const size_t at = static_cast<size_t>(index / perByte);
        const int shift = 8 - depth * (index % perByte + 1);
        row[at] = static_cast<uint8_t>(row[at] | (value << shift));
    }
}
}  // namespace

// PngDecodeTest.cpp takes entry 3, grey8, by position, so inserting a sample before it changes
// what that test uses.
std::vector<PngSample> AllPngSamples() {
    std::vector<PngSample> all;
    for (int d : {1, 2, 4, 8, 16}) all.push_back({"grey" + std::to_string(d), PNG_COLOR_TYPE_GRAY, d, false});
    all.push_back({"grey8-key", PNG_COLOR_TYPE_GRAY, 8, true});
    for (int d : {8, 16}) {
        all.push_back({"rgb" + std::to_string(d), PNG_COLOR_TYPE_RGB, d, false});
        all.push_back({"greyalpha" + std::to_string(d), PNG_COLOR_TYPE_GRAY_ALPHA, d, false});
        all.push_back({"rgba" + std::to_string(d), PNG_COLOR_TYPE_RGB_ALPHA, d, false});
    }
    for (int d : {2, 4, 8}) all.push_back({"palette" + std::to_string(d), PNG_COLOR_TYPE_PALETTE, d, false});
    all.push_back({"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, true});
    return all;
}

int SampleLevel(const PngSample& s, int x, int y) {
    const int raw = Raw(s, x, y);
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) return raw * 80;
    return raw * 255 / MaxValue(s.bitDepth);
}

int SampleAlpha(const PngSample& s, int x, int y) {
    if (s.colorType & PNG_COLOR_MASK_ALPHA) {
        const int a = RawAlpha(x, y);
        return s.bitDepth == 16 ? a : a;  // 16-bit alpha is written as a * 257
    }
    if (s.trns) return Raw(s, x, y) == 1 ? 0 : 255;
    return 255;
}

std::vector<uint8_t> MakePng(const PngSample& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the calls below that
    // can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write " + s.name);
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, kW, kH, s.bitDepth, s.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4];
        for (int i = 0; i < 4; ++i) {
            const auto v = static_cast<png_byte>(i * 80);
            palette[i] = {v, v, v};
        }
        png_set_PLTE(png, info, palette, 4);
        if (s.trns) {
            // Covers only entries 0 and 1; palette entries beyond the tRNS data count as opaque,
            // which is why SampleAlpha expects 0 for index 1 alone.
            png_byte alpha[2] = {255, 0};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    } else if (s.trns) {
        png_color_16 key{};
        key.gray = 1;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // The palette type carries the colour bit too, yet stores a single index per pixel, so it is
    // excluded from the three-channel case.
    const int channels = (s.colorType & PNG_COLOR_MASK_COLOR) && s.colorType != PNG_COLOR_TYPE_PALETTE ? 3 : 1;
    const bool alpha = (s.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const int perPixel = channels + (alpha ? 1 : 0);
    const int max = MaxValue(s.bitDepth);
    for (int y = 0; y < kH; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(kW * perPixel * 2 + 8), 0);
        for (int x = 0; x < kW; ++x) {
            for (int c = 0; c < channels; ++c) Put(row, s.bitDepth, x * perPixel + c, Raw(s, x, y));
            if (alpha) {
                const int a = RawAlpha(x, y);
                // 257 is 65535 / 255, so 8-bit alpha spreads over the full 16-bit range and
                // reduces back to the same value.
                Put(row, s.bitDepth, x * perPixel + channels, s.bitDepth == 16 ? a * 257 : a * max / 255);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace kit_test
