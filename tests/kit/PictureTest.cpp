/*
 * Checks how a kit::Picture is sized, written, cleared, cropped and copied, reading the results
 * back through its accessors. Numbered supplies a picture whose colours encode their own
 * coordinates, which lets the crop and copy tests tell one pixel from another. The other tests
 * start from Sized, which gives opaque black without an alpha channel, and call CreateAlphaChannel
 * before they expect SetAlpha to work.
 */
#include <gtest/gtest.h>

#include "Picture.h"

namespace {

// Puts x in the red byte, y in the green and 0x40 in the blue, so (1, 1) reads as Bgra{0x40, 1, 1,
// 255}. Neither side may exceed 256, or x would spill into the byte of y.
kit::Picture Numbered(int w, int h) {
    kit::Picture p = kit::Picture::Sized(w, h);
    p.CreateAlphaChannel();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.SetPixelColour(x, y, static_cast<uint32_t>(x | y << 8 | 0x40 << 16));
    return p;
}

TEST(Picture, SizedIsBlackOpaqueWithoutAlphaChannel) {
    const auto p = kit::Picture::Sized(3, 2);
    EXPECT_EQ(p.Width(), 3);
    EXPECT_FALSE(p.HasAlpha());
    EXPECT_EQ(p.Pixel(2, 1), (kit::Bgra{0, 0, 0, 255}));
    // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count, so a wrapped product must
    // not pass for a valid size.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}, {70000, 70000}}) {
        EXPECT_TRUE(kit::Picture::Sized(w, h).IsEmpty()) << w << "x" << h;
    }
}

TEST(Picture, SetPixelColourTakesAColourReferenceAndKeepsAlpha) {
    auto p = kit::Picture::Sized(2, 2);
    p.CreateAlphaChannel();
    p.SetAlpha(50);
    p.SetPixelColour(1, 0, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    EXPECT_EQ(p.Pixel(1, 0), (kit::Bgra{0x33, 0x22, 0x11, 50}));
    p.SetPixelColour(2, 0, 0xFFFFFF);    // outside: nothing
    p.SetPixelColour(-1, 0, 0xFFFFFF);
    EXPECT_EQ(p.Pixel(0, 0), (kit::Bgra{0, 0, 0, 50}));
    EXPECT_EQ(p.Pixel(5, 5), kit::Bgra{});
}

TEST(Picture, ClearSetsColourBytesAndAlphaOpsNeedTheChannel) {
    auto p = kit::Picture::Sized(2, 1);
    p.Clear(255);
    p.SetAlpha(9);  // no channel yet: no effect
    EXPECT_EQ(p.Pixel(1, 0), (kit::Bgra{255, 255, 255, 255}));
    p.CreateAlphaChannel();
    p.SetAlpha(180);
    EXPECT_EQ(p.Pixel(0, 0), (kit::Bgra{255, 255, 255, 180}));
    p.Clear(7);
    EXPECT_EQ(p.Pixel(0, 0), (kit::Bgra{7, 7, 7, 180}));
}

TEST(Picture, CropCopiesThePartAndClips) {
    const auto p = Numbered(10, 4);
    struct Case { int l, t, r, b; bool ok; int w, h, firstX, firstY; };
    // Right and bottom are exclusive: columns 8 to 12 of a 10-wide picture clip to 8 and 9, hence
    // a width of 2.
    const Case cases[] = {
        {.l = 2, .t = 1, .r = 5, .b = 3, .ok = true, .w = 3, .h = 2, .firstX = 2, .firstY = 1},
        {.l = 8, .t = 0, .r = 12, .b = 4, .ok = true, .w = 2, .h = 4, .firstX = 8, .firstY = 0},
        {.l = -3, .t = 0, .r = 1, .b = 1, .ok = true, .w = 1, .h = 1, .firstX = 0, .firstY = 0},
        {.l = -6, .t = 0, .r = -3, .b = 4, .ok = false, .w = 0, .h = 0, .firstX = 0, .firstY = 0},
        {.l = 10, .t = 0, .r = 13, .b = 4, .ok = false, .w = 0, .h = 0, .firstX = 0, .firstY = 0},
        {.l = 3, .t = 0, .r = 3, .b = 4, .ok = false, .w = 0, .h = 0, .firstX = 0, .firstY = 0},
    };
    for (const auto& c : cases) {
        // Starts non-empty, so a refused crop has to reset the output to 0 x 0 rather than leave
        // it alone.
        kit::Picture out = kit::Picture::Sized(1, 1);
        EXPECT_EQ(p.Crop(c.l, c.t, c.r, c.b, out), c.ok) << c.l << "," << c.r;
        EXPECT_EQ(out.Width(), c.w);
        EXPECT_EQ(out.Height(), c.h);
        if (c.ok) {
            EXPECT_EQ(out.Pixel(0, 0), p.Pixel(c.firstX, c.firstY));
            EXPECT_TRUE(out.HasAlpha());
        }
    }
}

TEST(Picture, CopiesAreIndependent) {
    auto a = Numbered(3, 3);
    auto b = a;
    b.SetPixelColour(1, 1, 0);
    b.SetAlpha(3);
    EXPECT_EQ(a.Pixel(1, 1), (kit::Bgra{0x40, 1, 1, 255}));
    b.Empty();
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(b.Width(), 0);
}

}  // namespace
