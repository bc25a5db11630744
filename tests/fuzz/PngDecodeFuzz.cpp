// libFuzzer target for the picture loader. Any bytes are fed in as a PNG: the
// loader must stay inside its memory and either give a whole picture or an
// empty one; a picture it gives must come back the same through the writer.
//   run by hand: build/fuzz/tests/fuzz/png_decode_fuzz tests/fuzz/png-corpus -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kit::Picture picture;
    if (!kit::DecodePng(data, size, picture)) {
        if (!picture.IsEmpty() || picture.Bits()) std::abort();
        return 0;
    }
    const int64_t pixels = int64_t{picture.Width()} * picture.Height();
    if (picture.IsEmpty() || !picture.Bits() || pixels > kit::Picture::kMaxPixels) std::abort();
    // Every pixel is readable; the last one proves the buffer's length.
    const kit::Bgra last = picture.Pixel(picture.Width() - 1, picture.Height() - 1);
    if (std::memcmp(&last, picture.Bits() + (pixels - 1) * 4, 4) != 0) std::abort();

    if (pixels > (1 << 16)) return 0;  // keep the round trip quick
    const std::vector<uint8_t> png = kit::EncodePng(picture);
    kit::Picture again;
    if (!kit::DecodePng(png.data(), png.size(), again)) std::abort();
    if (again.Width() != picture.Width() || again.Height() != picture.Height() ||
        again.HasAlpha() != picture.HasAlpha() ||
        std::memcmp(again.Bits(), picture.Bits(), static_cast<size_t>(pixels) * 4) != 0)
        std::abort();
    return 0;
}
