// PNG files of every colour type and bit depth, written with libpng's full
// API so that the decoder meets the forms real files have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit_test {

struct PngSample {
    std::string name;
    int colorType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool trns;      // a tRNS chunk (palette alpha or a transparent key)
};

std::vector<PngSample> AllPngSamples();

// A 5 x 3 picture whose sample values follow (x + 2y) so every decoded pixel
// can be predicted; ExpectedGrey/ExpectedAlpha give the 8-bit results.
std::vector<uint8_t> MakePng(const PngSample& s);
int SampleLevel(const PngSample& s, int x, int y);   // 0..255 after decoding
int SampleAlpha(const PngSample& s, int x, int y);   // 0..255 after decoding

}  // namespace kit_test
