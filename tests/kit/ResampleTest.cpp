// The resampler: exact area averages when shrinking, bilinear when
// enlarging, both in premultiplied colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "Resample.h"

namespace {

using kit::Bgra;
using kit::Picture;

// A picture with an alpha channel, each pixel from pixel(x, y).
Picture Painted(int width, int height, const std::function<Bgra(int, int)>& pixel) {
    Picture p = Picture::Sized(width, height);
    p.CreateAlphaChannel();
    // Written directly because SetPixelColour keeps a pixel's alpha and SetAlpha sets one value
    // for the whole picture. The offsets rely on rows of exactly width * 4 bytes with no padding.
    uint8_t* bits = p.MutableBits();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgra c = pixel(x, y);
            uint8_t* at = bits + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            at[0] = c.b, at[1] = c.g, at[2] = c.r, at[3] = c.a;
        }
    }
    return p;
}

::testing::AssertionResult SameSize(const Picture& p, int width, int height) {
    // Returns an AssertionResult so that a failure prints both sizes. Callers wrap it in
    // ASSERT_TRUE, which ends the test before pixels of a wrongly sized picture are compared.
    if (p.Width() == width && p.Height() == height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << p.Width() << "x" << p.Height() << ", expected " << width << "x" << height;
}

// The comparison is exact, so the weights must add up to one at each size and rounding may not
// shift a level, in the alpha or in the colour recovered from it.
TEST(Resample, FlatColourStaysFlatAtEverySize) {
    struct Case { int fromW, fromH, toW, toH; };
    const Case cases[] = {
        {.fromW = 8, .fromH = 6, .toW = 4, .toH = 3},      // halving
        {.fromW = 1022, .fromH = 802, .toW = 767, .toH = 602},
        {.fromW = 7, .fromH = 5, .toW = 3, .toH = 2},      // fractional coverage
        {.fromW = 5, .fromH = 3, .toW = 13, .toH = 8},     // enlarging
        {.fromW = 6, .fromH = 4, .toW = 9, .toH = 2},      // wider and shorter
        {.fromW = 1, .fromH = 1, .toW = 5, .toH = 4},
        {.fromW = 9, .fromH = 9, .toW = 1, .toH = 1},
    };
    // Low alphas show whether premultiplied values keep enough precision. Rounded to 8 bits, 128
    // at alpha 91 becomes 46, which divides back to 129 instead of 128; at alpha 1 the colour 3
    // would vanish altogether.
    for (const Bgra colour : {Bgra{10, 200, 77, 255}, Bgra{255, 0, 128, 91}, Bgra{1, 2, 3, 1}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.fromW << "x" << c.fromH << " -> " << c.toW << "x" << c.toH
                                              << ", alpha " << int{colour.a});
            const Picture out = kit::Resample(Painted(c.fromW, c.fromH, [&](int, int) { return colour; }), c.toW, c.toH);
            ASSERT_TRUE(SameSize(out, c.toW, c.toH));
            for (int y = 0; y < c.toH; ++y) {
                for (int x = 0; x < c.toW; ++x) {
                    const Bgra px = out.Pixel(x, y);
                    // ASSERT stops at the first wrong pixel, since the largest case alone could
                    // report over 460,000 of them. The int casts make the bytes print as numbers
                    // rather than characters.
                    ASSERT_TRUE(px == colour) << "at " << x << "," << y << ": " << int{px.b} << " " << int{px.g} << " "
                                              << int{px.r} << " " << int{px.a};
                }
            }
        }
    }
}

TEST(Resample, HalvingAveragesEach2x2BlockExactly) {
    // Opaque pixels scattered over the byte range by a multiplicative hash,
    // so that block sums leave every remainder by 4 (ties included).
    const auto value = [](int x, int y, int channel) {
        // The unsigned product wraps modulo 2^32 by design, and the top byte becomes the level:
        // key 0 gives 0, key 1 gives 158.
        const auto key = static_cast<uint32_t>(x + 16 * y + 64 * channel);
        return static_cast<uint8_t>((key * 2654435761u) >> 24);
    };
    // Full alpha keeps premultiplication from altering the colours, so the expected value is a
    // plain average.
    const Picture source = Painted(10, 6, [&](int x, int y) {
        return Bgra{value(x, y, 0), value(x, y, 1), value(x, y, 2), 255};
    });
    const Picture half = kit::Resample(source, 5, 3);
    ASSERT_TRUE(SameSize(half, 5, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Bgra px = half.Pixel(x, y);
            const uint8_t got[] = {px.b, px.g, px.r};
            for (int c = 0; c < 3; ++c) {
                const int sum = value(2 * x, 2 * y, c) + value(2 * x + 1, 2 * y, c) + value(2 * x, 2 * y + 1, c) +
                                value(2 * x + 1, 2 * y + 1, c);
                // Adding 2 before dividing rounds ties up. The first block of channel 0 is 0 + 158
                // + 227 + 129 = 514, an average of 128.5, and must come out as 129.
                EXPECT_EQ(got[c], (sum + 2) / 4) << "channel " << c << " at " << x << "," << y << " (sum " << sum << ")";
            }
            EXPECT_EQ(px.a, 255);
        }
    }
}

TEST(Resample, ShrinkingWeighsPixelsByTheFractionCovered) {
    // Three pixels into two: each new pixel covers one and a half old ones,
    // (0, 90/2) / 1.5 = 30 and (90/2, 180) / 1.5 = 150.
    const uint8_t levels[] = {0, 90, 180};
    // A single row that stays a single row leaves only the horizontal weights to matter.
    const Picture source = Painted(3, 1, [&](int x, int) { return Bgra{levels[x], levels[x], levels[x], 255}; });
    const Picture out = kit::Resample(source, 2, 1);
    ASSERT_TRUE(SameSize(out, 2, 1));
    EXPECT_EQ(out.Pixel(0, 0), (Bgra{30, 30, 30, 255}));
    EXPECT_EQ(out.Pixel(1, 0), (Bgra{150, 150, 150, 255}));
}

TEST(Resample, TransparentColourDoesNotBleed) {
    const Bgra white{255, 255, 255, 255};
    const Bgra clearRed{0, 0, 255, 0};
    struct Case { const char* name; int fromW, toW; };
    // In the 4 to 3 case the middle pixel spans old columns 1.33 to 2.67, taking equal shares of
    // white and clear. In the 2 to 7 case the new pixels 2, 3 and 4 fall between the two old
    // centres.
    const Case cases[] = {
        {.name = "halved", .fromW = 2, .toW = 1},
        {.name = "shrunk by a fraction", .fromW = 4, .toW = 3},
        {.name = "enlarged", .fromW = 2, .toW = 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // White on the left half, transparent red on the right.
        const Picture source = Painted(c.fromW, 1, [&](int x, int) { return 2 * x < c.fromW ? white : clearRed; });
        const Picture out = kit::Resample(source, c.toW, 1);
        ASSERT_TRUE(SameSize(out, c.toW, 1));
        // Without this check, a resampler that merely picked the nearest pixel would pass, as it
        // would never mix white with the transparent red.
        bool partlyClear = false;
        for (int x = 0; x < c.toW; ++x) {
            const Bgra px = out.Pixel(x, 0);
            partlyClear = partlyClear || (px.a > 0 && px.a < 255);
            if (px.a == 0) continue;  // colour under full transparency is free
            // Averaging the colours without weighing them by alpha would pull blue and green down
            // to about 127 while red stayed at 255.
            EXPECT_TRUE(px.b == 255 && px.g == 255 && px.r == 255)
                << "pink at " << x << ": " << int{px.b} << " " << int{px.g} << " " << int{px.r} << " " << int{px.a};
        }
        EXPECT_TRUE(partlyClear) << "no blend of the two pixels";
    }
    // Halved, the one pixel is white at half alpha (127.5 rounds up).
    const Picture half = kit::Resample(Painted(2, 1, [&](int x, int) { return x == 0 ? white : clearRed; }), 1, 1);
    // Alpha averages (255 + 0) / 2. The colour is the premultiplied sum divided by the summed
    // alpha, and since the red pixel adds nothing to either, it stays 255.
    EXPECT_EQ(half.Pixel(0, 0), (Bgra{255, 255, 255, 128}));
}

TEST(Resample, HardEdgeAtAnEvenColumnStaysHardWhenHalved) {
    // Even edges fall between 2 x 2 blocks, so no block mixes black and white; a filter reaching
    // past its own block would leave grey beside the edge. 0 and 12 give an all-white and an
    // all-black picture.
    for (const int edge : {0, 2, 6, 10, 12}) {
        SCOPED_TRACE(::testing::Message() << "edge at " << edge);
        const Picture twice = Painted(12, 4, [&](int x, int) {
            return x < edge ? Bgra{0, 0, 0, 255} : Bgra{255, 255, 255, 255};
        });
        const Picture once = kit::Resample(twice, 6, 2);
        ASSERT_TRUE(SameSize(once, 6, 2));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 6; ++x) {
                // New column x starts at old column 2 * x: with the edge at 6, columns 0 to 2 are
                // black and 3 to 5 white.
                const uint8_t level = 2 * x < edge ? 0 : 255;
                EXPECT_EQ(once.Pixel(x, y), (Bgra{level, level, level, 255})) << "at " << x << "," << y;
            }
        }
    }
}

TEST(Resample, EnlargingInterpolatesBetweenPixelCentres) {
    // Two pixels to four: the outer new pixels lie beyond the old centres and
    // repeat them; the inner ones are 3/4 and 1/4 of the way: 0*3/4 + 200/4 = 50.
    const Picture source = Painted(2, 1, [](int x, int) {
        const uint8_t level = x == 0 ? 0 : 200;
        return Bgra{level, level, level, 255};
    });
    // New pixel x has its centre at (x + 0.5) * 2 / 4 - 0.5 in old pixels, which gives -0.25,
    // 0.25, 0.75 and 1.25; the first and last are clamped to the old pixels 0 and 1.
    const Picture out = kit::Resample(source, 4, 1);
    ASSERT_TRUE(SameSize(out, 4, 1));
    const uint8_t expected[] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.Pixel(x, 0).g, expected[x]) << "at " << x;
}

TEST(Resample, SizesAndEmptyCases) {
    const Picture source = Painted(6, 4, [](int x, int y) {
        return Bgra{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), 9, static_cast<uint8_t>(255 - x)};
    });
    struct Case { const char* name; int width, height; bool empty; };
    // 2^14 x 2^14 is 2^28 pixels, which still fits an int, so that case must be refused by a size
    // limit rather than by overflow. The last two change one axis and leave the other at its
    // source size.
    const Case cases[] = {
        {.name = "zero width", .width = 0, .height = 4, .empty = true},
        {.name = "negative height", .width = 3, .height = -2, .empty = true},
        {.name = "over the pixel limit", .width = 1 << 14, .height = 1 << 14, .empty = true},
        {.name = "one pixel", .width = 1, .height = 1, .empty = false},
        {.name = "taller only", .width = 6, .height = 9, .empty = false},
        {.name = "narrower only", .width = 5, .height = 4, .empty = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture out = kit::Resample(source, c.width, c.height);
        EXPECT_EQ(out.IsEmpty(), c.empty);
        if (!c.empty) {
            EXPECT_TRUE(SameSize(out, c.width, c.height));
            EXPECT_TRUE(out.HasAlpha());
        }
    }
    EXPECT_TRUE(kit::Resample(Picture{}, 4, 4).IsEmpty());

    // The same size must return the source exactly, although alpha runs from 255 down to 250 and a
    // lossy trip through premultiplied colour could shift some levels.
    const Picture same = kit::Resample(source, 6, 4);
    ASSERT_TRUE(SameSize(same, 6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(same.Pixel(x, y), source.Pixel(x, y)) << "at " << x << "," << y;
}

TEST(Resample, PictureWithoutAlphaStaysWithoutAndOpaque) {
    Picture opaque = Picture::Sized(5, 3);
    opaque.Clear(120);
    // One white pixel off the flat grey gives the resampler something to blend while alpha has to
    // stay at 255.
    opaque.SetPixelColour(2, 1, 0x00FFFFFF);
    // The first size shrinks both axes and the second enlarges both, so each way of resampling has
    // to keep the missing alpha channel missing.
    for (const auto& [w, h] : {std::pair{2, 1}, std::pair{11, 7}}) {
        const Picture out = kit::Resample(opaque, w, h);
        ASSERT_TRUE(SameSize(out, w, h));
        EXPECT_FALSE(out.HasAlpha());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(out.Pixel(x, y).a, 255) << w << "x" << h << " at " << x << "," << y;
    }
}

}  // namespace
