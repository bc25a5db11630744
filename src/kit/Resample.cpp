#include "Resample.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The weights are floats: with x87 arithmetic (i686's default) they would be
// rounded through 80-bit registers and the 32-bit build would draw other
// pixels than the 64-bit one. The i686 toolchain asks for SSE2 math.
#if defined(__i386__) && (!defined(__SSE2_MATH__) || __FLT_EVAL_METHOD__ != 0)
#error "i686 builds need -msse2 -mfpmath=sse (see cmake/toolchain-i686-w64-mingw32.cmake)"
#endif

namespace kit {

namespace {

// For each pixel of the new length, the old pixels it takes and their
// weights (summing to 1): taps begin[i] .. begin[i + 1] - 1.
struct Taps {
    std::vector<size_t> begin;
    std::vector<size_t> from;
    std::vector<float> weight;

    void Add(int source, double w) {
        from.push_back(static_cast<size_t>(source));
        weight.push_back(static_cast<float>(w));
    }
};

// Shrinking (or the same length): new pixel i covers old [i*from/to, (i+1)*from/to).
// Measured in 1/to of an old pixel the ends are whole numbers, so the
// coverage is exact and a halving weighs each old pixel exactly 1/2.
Taps BoxTaps(int from, int to) {
    Taps taps;
    taps.begin.reserve(static_cast<size_t>(to) + 1);
    for (int i = 0; i < to; ++i) {
        taps.begin.push_back(taps.from.size());
        const int64_t lo = int64_t{i} * from, hi = lo + from;
        for (int64_t s = lo / to; s * to < hi; ++s) {
            const int64_t covered = std::min(hi, (s + 1) * to) - std::max(lo, s * to);
            taps.Add(static_cast<int>(s), static_cast<double>(covered) / from);
        }
    }
    taps.begin.push_back(taps.from.size());
    return taps;
}

// Enlarging: pixel centres line up, (i + 1/2) * from / to - 1/2; the edges
// repeat the outermost pixel.
Taps BilinearTaps(int from, int to) {
    Taps taps;
    taps.begin.reserve(static_cast<size_t>(to) + 1);
    for (int i = 0; i < to; ++i) {
        taps.begin.push_back(taps.from.size());
        const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, static_cast<double>(from - 1));
        const int left = static_cast<int>(at);
        const double right = at - left;
        taps.Add(left, 1.0 - right);
        if (right > 0) taps.Add(left + 1, right);
    }
    taps.begin.push_back(taps.from.size());
    return taps;
}

Taps TapsFor(int from, int to) { return from >= to ? BoxTaps(from, to) : BilinearTaps(from, to); }

uint8_t Byte(float v) {
    // Half up; v is never negative.
    return static_cast<uint8_t>(std::min(v + 0.5f, 255.0f));
}

}  // namespace

Picture Resample(const Picture& source, int width, int height) {
    if (source.IsEmpty() || width <= 0 || height <= 0 || int64_t{width} * height > Picture::kMaxPixels) return {};
    if (width == source.Width() && height == source.Height()) return source;

    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    const auto sourceW = static_cast<size_t>(source.Width());
    const Taps across = TapsFor(source.Width(), width);
    const Taps down = TapsFor(source.Height(), height);

    // One new row at a time: its old rows folded into one of premultiplied
    // floats (colour * alpha, and alpha, in units of alpha), that row taken
    // across, then back to straight alpha. No picture-sized buffer between
    // the passes: a row stays in the cache.
    std::vector<uint8_t> bits(w * h * 4);
    std::vector<float> folded(sourceW * 4);
    for (size_t y = 0; y < h; ++y) {
        std::fill(folded.begin(), folded.end(), 0.0f);
        for (size_t t = down.begin[y]; t < down.begin[y + 1]; ++t) {
            const uint8_t* in = source.Bits() + down.from[t] * sourceW * 4;
            const float weight = down.weight[t];
            for (size_t i = 0; i < sourceW * 4; i += 4) {
                const float weighted = weight * in[i + 3];
                folded[i] += weighted * in[i];
                folded[i + 1] += weighted * in[i + 1];
                folded[i + 2] += weighted * in[i + 2];
                folded[i + 3] += weighted;
            }
        }
        uint8_t* out = bits.data() + y * w * 4;
        for (size_t x = 0; x < w; ++x, out += 4) {
            float sum[4] = {0, 0, 0, 0};
            for (size_t t = across.begin[x]; t < across.begin[x + 1]; ++t) {
                const float* p = folded.data() + across.from[t] * 4;
                const float weight = across.weight[t];
                for (size_t c = 0; c < 4; ++c) sum[c] += weight * p[c];
            }
            const float a = sum[3];
            for (size_t c = 0; c < 3; ++c) out[c] = a > 0 ? Byte(sum[c] / a) : 0;
            out[3] = source.HasAlpha() ? Byte(a) : 255;
        }
    }

    Picture result;
    result.Assign(width, height, std::move(bits), source.HasAlpha());
    return result;
}

}  // namespace kit
