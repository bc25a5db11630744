// Loading a picture resource for a screen scale: which of the 1x picture and
// its 2x twin is taken, and the size it comes out at. Under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <limits>

#include "KitImage.h"
#include "Resample.h"
#include "ResourceIds.h"

namespace {

// In ScaledResourceTest.rc: 154 (141 x 12) has a twin, 161 (26 x 24) none.
constexpr int kWithTwin = 154;
// With no twin to fall back on, this picture shows what happens above scale 1 when only the 1x
// picture exists.
constexpr int kAlone = 161;
// No picture has this number, so loading it has to fail and leave an empty image.
constexpr int kAbsent = 999;

// A null name gives the running executable, so the pictures must be linked into the test program
// itself.
HMODULE Module() { return GetModuleHandleW(nullptr); }

// The plain 1x path, used as the reference for the scaled loads. A failed load is recorded but
// does not stop the test, so the caller then compares against whatever the image holds.
kit::Picture Load(int id) {
    kit::KitImage image;
    EXPECT_TRUE(image.LoadPngResource(Module(), id)) << id;
    return image.Pixels();
}

// Sizes are compared first, so the loops cannot read outside b. Two empty pictures count as equal,
// which the prefetch test meets with the absent number and covers with a separate IsEmpty check.
bool SamePixels(const kit::Picture& a, const kit::Picture& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.Pixel(x, y) == b.Pixel(x, y))) return false;
    return true;
}

// The switch is at 1 exactly: 1.01 already asks for the 2x source, while 1.0 and 0.5 stay with the
// 1x picture. Scale 3.0 still gives 2, since the twin is the largest source there is.
TEST(ScaledResource, TwinIsTakenAboveOne) {
    struct Case { double scale; int expected; };
    const Case cases[] = {{.scale = 0.5, .expected = 1}, {.scale = 1.0, .expected = 1},
                          {.scale = 1.01, .expected = 2}, {.scale = 1.5, .expected = 2},
                          {.scale = 2.0, .expected = 2},  {.scale = 3.0, .expected = 2}};
    for (const auto& c : cases) EXPECT_EQ(kit::KitImage::SourceScaleFor(c.scale), c.expected) << c.scale;
}

TEST(ScaledResource, SourceIsTheTwinWhenThereIsOne) {
    // The sizes are those of the source as stored, not of the scaled result: picture 154 at 1.5
    // gives 282 x 24 here, where the scaled load gives 212 x 18.
    struct Case { const char* name; int id; double scale; bool ok; int sourceScale, width, height; };
    const Case cases[] = {
        {.name = "1x at 1", .id = kWithTwin, .scale = 1.0, .ok = true, .sourceScale = 1, .width = 141, .height = 12},
        {.name = "twin at 1.5", .id = kWithTwin, .scale = 1.5, .ok = true, .sourceScale = 2, .width = 282, .height = 24},
        {.name = "no twin at 2", .id = kAlone, .scale = 2.0, .ok = true, .sourceScale = 1, .width = 26, .height = 24},
        {.name = "absent", .id = kAbsent, .scale = 2.0, .ok = false, .sourceScale = 1, .width = 0, .height = 0},
        // A negative number plus the offset names picture 154: not its twin.
        {.name = "negative", .id = kWithTwin - IDP_DOUBLE_OFFSET, .scale = 2.0, .ok = false,
         .sourceScale = 1, .width = 0, .height = 0},
    };
    // One cache serves all the cases, so picture 154 at scale 1 and its twin at 1.5 must be kept
    // apart in it, and a failed load must not spoil later ones.
    kit::PictureCache cache;
    for (const auto& c : cases) {
        // The cast is needed because a braced list in a range-for must have a single element type,
        // and a bare nullptr has a type of its own.
        for (kit::PictureCache* through : {static_cast<kit::PictureCache*>(nullptr), &cache}) {
            SCOPED_TRACE(::testing::Message() << c.name << (through ? " (cached)" : ""));
            kit::KitImage image;
            // Zero is not an expected value in any case, so a load that leaves the number
            // unwritten is caught. Failed loads must report 1.
            int sourceScale = 0;
            EXPECT_EQ(image.LoadPngResourceSource(Module(), c.id, c.scale, through, &sourceScale), c.ok);
            EXPECT_EQ(sourceScale, c.sourceScale);
            EXPECT_EQ(image.Width(), c.width);
            EXPECT_EQ(image.Height(), c.height);
        }
    }
    kit::KitImage image;
    // Both the cache and the source scale are optional: null for the two of them at once must
    // still load.
    EXPECT_TRUE(image.LoadPngResourceSource(Module(), kWithTwin, 2.0, nullptr, nullptr));
}

// The size comes from the 1x width and height even when the pixels come from the twin. For 141 x
// 12 at 1.75 that is 246.75 x 21, rounded to 247 x 21.
TEST(ScaledResource, ScaledSizeIsTheOneXSizeTimesTheScaleRounded) {
    struct Case { int id; double scale; int width, height; int fromTwin; };
    // fromTwin: 1 when made from the twin, 0 from the 1x picture.
    const Case cases[] = {
        {.id = kWithTwin, .scale = 1.25, .width = 176, .height = 15, .fromTwin = 1},  // 176.25
        {.id = kWithTwin, .scale = 1.5, .width = 212, .height = 18, .fromTwin = 1},   // 211.5 rounds up
        {.id = kWithTwin, .scale = 1.75, .width = 247, .height = 21, .fromTwin = 1},
        {.id = kWithTwin, .scale = 2.0, .width = 282, .height = 24, .fromTwin = 1},
        {.id = kWithTwin, .scale = 3.0, .width = 423, .height = 36, .fromTwin = 1},
        {.id = kWithTwin, .scale = 0.75, .width = 106, .height = 9, .fromTwin = 0},
        {.id = kAlone, .scale = 1.5, .width = 39, .height = 36, .fromTwin = 0},
        {.id = kAlone, .scale = 2.0, .width = 52, .height = 48, .fromTwin = 0},
    };
    // The twin has an ordinary resource number, the 1x number plus the offset, so the plain load
    // can fetch it for comparison.
    const kit::Picture twin = Load(kWithTwin + kit::kDoubleScaleOffset);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " at " << c.scale);
        kit::KitImage image;
        // A failed load ends the whole test here, because the size and pixel checks below would
        // mean nothing without a picture.
        ASSERT_TRUE(image.LoadPngResourceScaled(Module(), c.id, c.scale, nullptr));
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        const kit::Picture source = c.fromTwin ? twin : Load(c.id);
        // The size alone cannot tell which source was used, as both lead to the same one.
        // Resampling the expected source to that size and comparing pixel by pixel does.
        EXPECT_TRUE(SamePixels(image.Pixels(), kit::Resample(source, c.width, c.height)))
            << "not made from the " << (c.fromTwin ? "twin" : "1x picture");
    }
}

// Scale 1 must give the 1x pixels unchanged, with and without a cache.
TEST(ScaledResource, AtOneItIsThePlainPicture) {
    kit::PictureCache cache;
    for (kit::PictureCache* through : {static_cast<kit::PictureCache*>(nullptr), &cache}) {
        kit::KitImage image;
        ASSERT_TRUE(image.LoadPngResourceScaled(Module(), kWithTwin, 1.0, through));
        EXPECT_TRUE(SamePixels(image.Pixels(), Load(kWithTwin)));
    }
}

TEST(ScaledResource, BadScalesAndAbsentPicturesLoadNothing) {
    // NaN is listed apart because each ordered comparison with it is false, so a check such as
    // "scale <= 0" does not catch it. At 1e9 the width would be 141,000,000,000, far beyond an
    // int.
    const double bad[] = {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(), 1e9};
    for (const double scale : bad) {
        kit::KitImage image;
        // The image starts with a 3 x 3 picture, so the IsEmpty check shows that a failed load
        // drops the earlier content.
        image.CreateSized(3, 3);
        EXPECT_FALSE(image.LoadPngResourceScaled(Module(), kWithTwin, scale, nullptr)) << scale;
        EXPECT_TRUE(image.IsEmpty()) << scale;
    }
    kit::KitImage image;
    EXPECT_FALSE(image.LoadPngResourceScaled(Module(), kAbsent, 1.5, nullptr));
    EXPECT_TRUE(image.IsEmpty());
}

TEST(ScaledResource, ResampledLeavesTheOriginal) {
    kit::KitImage image;
    ASSERT_TRUE(image.LoadPngResource(Module(), kAlone));
    // The result is a new image, half of 26 x 24 each way. The original must still be 26 wide
    // afterwards.
    const kit::KitImage half = image.Resampled(13, 12);
    EXPECT_EQ(half.Width(), 13);
    EXPECT_EQ(half.Height(), 12);
    EXPECT_TRUE(SamePixels(half.Pixels(), kit::Resample(image.Pixels(), 13, 12)));
    EXPECT_EQ(image.Width(), 26);
    // A zero width has no pixels to make, so the result is an empty image.
    EXPECT_TRUE(image.Resampled(0, 5).IsEmpty());
}

// An opaque picture is copied, a translucent one blended: drawn over a
// coloured surface both come out as the blend rule says.
TEST(KitDraw, OpaqueAndTranslucentPicturesComeOutAsBlended) {
    // The three channels differ, so a swap of red and blue in the drawing would show.
    constexpr COLORREF kUnder = RGB(200, 40, 90);
    struct Case { uint8_t alpha; };
    for (const Case c : {Case{255}, Case{128}, Case{0}}) {
        kit::Picture picture = kit::Picture::Sized(4, 3);
        picture.CreateAlphaChannel();
        // The colour changes with column and row, so a picture drawn shifted or upside down does
        // not pass.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) picture.SetPixelColour(x, y, RGB(10 * x, 20 * y, 250));
        picture.SetAlpha(c.alpha);
        kit::KitImage image;
        image.Assign(picture);
        // The surface is 6 x 5 and the 4 x 3 picture goes to (1, 1). That leaves a border one
        // pixel wide on all sides, which must keep the colour underneath.
        kit::Surface target = kit::Surface::Dib(6, 5);
        ASSERT_TRUE(target);
        kit::Brush under(CreateSolidBrush(kUnder));
        const RECT all{0, 0, 6, 5};
        FillRect(target.Dc(), &all, under.Get());
        ASSERT_EQ(image.Draw(target.Dc(), 1, 1), 1);
        // GDI may hold drawing calls back in a batch, so they are finished before the pixels are
        // checked.
        GdiFlush();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const COLORREF got = GetPixel(target.Dc(), x, y);
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
                // Each channel is (source * alpha + under * (255 - alpha)) / 255, and the 127
                // rounds to the nearest. At x = 3 with alpha 128 the red is (20 * 128 + 200 * 127
                // + 127) / 255 = 110.
                const COLORREF want =
                    inside ? RGB((10 * (x - 1) * c.alpha + 200 * (255 - c.alpha) + 127) / 255,
                                 (20 * (y - 1) * c.alpha + 40 * (255 - c.alpha) + 127) / 255,
                                 (250 * c.alpha + 90 * (255 - c.alpha) + 127) / 255)
                           : kUnder;
                // Two levels of difference are allowed, since a blend may round its steps
                // differently from this formula.
                EXPECT_NEAR(GetRValue(got), GetRValue(want), 2) << x << "," << y << " alpha " << int{c.alpha};
                EXPECT_NEAR(GetGValue(got), GetGValue(want), 2) << x << "," << y;
                EXPECT_NEAR(GetBValue(got), GetBValue(want), 2) << x << "," << y;
            }
    }
}

// Pictures decoded ahead, two threads at once, are the pictures decoded on
// demand; absent, repeated and bad numbers change nothing.
TEST(PictureCache, PrefetchedPicturesAreTheOnesDecodedOnDemand) {
    kit::PictureCache ahead, onDemand;
    // The list holds a repeat of 161, an absent number, a negative one and 70000, which does not
    // fit the 16 bits of a resource number. None of them may disturb the good numbers beside them.
    ahead.Prefetch(Module(), {kWithTwin, kAlone, kWithTwin + kit::kDoubleScaleOffset, kAlone, kAbsent, -3, 70000});
    for (const int id : {kWithTwin, kAlone, kWithTwin + kit::kDoubleScaleOffset, kAbsent}) {
        const kit::Picture& got = ahead.Resource(Module(), id);
        // The second cache is never prefetched, so it decodes on demand and serves as the
        // reference.
        EXPECT_TRUE(SamePixels(got, onDemand.Resource(Module(), id))) << id;
        // Two empty pictures would pass the comparison above, so this makes sure the three
        // existing ones really hold pixels and the absent one does not.
        EXPECT_EQ(got.IsEmpty(), id == kAbsent) << id;
    }
}

}  // namespace
