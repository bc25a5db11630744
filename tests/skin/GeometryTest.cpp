// Bar strips and flow, frame blends, picture fitting and the mean colour.
#include <gtest/gtest.h>

#include "BarLayout.h"
#include "FrameGeometry.h"

namespace {

TEST(BandGradient, StripsFollowTheAlphaRule) {
    struct Case { int a1, a2, step, height; size_t strips; int firstAlpha, lastAlpha, lastRow, lastHeight, step2, inc2; };
    // The increment is (a2 - a1) * step / height in whole numbers: for 200 to 100 with step 10 and
    // height 40 it is -25, giving the strips 200, 175, 150 and 125. An alpha over 255 keeps its
    // low byte, so 270 comes out as 14.
    const Case cases[] = {
        // 52 strips of 0, 5, ..., 255: the last falls below the 51-row band.
        {.a1 = 0, .a2 = 255, .step = 1, .height = 51, .strips = 51, .firstAlpha = 0, .lastAlpha = 250,
         .lastRow = 50, .lastHeight = 1, .step2 = 1, .inc2 = 5},
        // increment 0 becomes 1 with step 5: eleven strips, the last cut off.
        {.a1 = 100, .a2 = 110, .step = 1, .height = 50, .strips = 10, .firstAlpha = 100, .lastAlpha = 109,
         .lastRow = 45, .lastHeight = 5, .step2 = 5, .inc2 = 1},
        {.a1 = 200, .a2 = 100, .step = 10, .height = 40, .strips = 4, .firstAlpha = 200, .lastAlpha = 125,
         .lastRow = 30, .lastHeight = 10, .step2 = 10, .inc2 = -25},
        {.a1 = 255, .a2 = 255, .step = 0, .height = 30, .strips = 1, .firstAlpha = 255, .lastAlpha = 255,
         .lastRow = 0, .lastHeight = 30, .step2 = 0, .inc2 = 0},
        {.a1 = 0, .a2 = 300, .step = 1, .height = 10, .strips = 10, .firstAlpha = 0, .lastAlpha = 270 & 0xFF,
         .lastRow = 9, .lastHeight = 1, .step2 = 1, .inc2 = 30},
        // A negative step points away from alpha2: one strip, bounded.
        {.a1 = 0, .a2 = 100, .step = -4, .height = 10, .strips = 1, .firstAlpha = 0, .lastAlpha = 0,
         .lastRow = 0, .lastHeight = 10, .step2 = -4, .inc2 = -40},
    };
    for (const auto& c : cases) {
        auto g = skin::BandGradient::Make(c.a1, c.a2, c.step, c.height);
        const auto strips = g.Strips();
        SCOPED_TRACE(testing::Message() << c.a1 << "->" << c.a2 << " step " << c.step);
        // This must stop the test on a wrong count, because front() and back() of an empty list
        // are undefined.
        ASSERT_EQ(strips.size(), c.strips);
        EXPECT_EQ(strips.front().alpha, c.firstAlpha);
        EXPECT_EQ(strips.back().alpha, c.lastAlpha);
        EXPECT_EQ(strips.back().row, c.lastRow);
        EXPECT_EQ(strips.back().height, c.lastHeight);
        // Make's step may be replaced: from 100 to 110 over 50 rows the increment would be 10 / 50
        // = 0, so it becomes 1 and the step grows to 5 rows.
        EXPECT_EQ(g.step, c.step2);
        EXPECT_EQ(g.increment, c.inc2);
        EXPECT_EQ(g.Strips().size(), c.strips);  // replaced values persist
    }
    // A band without height has no strips, and the height must not be divided by.
    EXPECT_TRUE(skin::BandGradient::Make(0, 255, 1, 0).Strips().empty());
}

TEST(BarFlow, ButtonsLineUpLeftToRight) {
    // The bar carries the position from one button to the next in nextX. The first stands at 10 +
    // 4 = 14, and each later one 20 + 2 further on, so after three buttons nextX is 80.
    skin::BarFlow bar{.x = 10, .y = 30, .leftDis = 4, .topDis = 2, .midDis = 2};
    const int xs[] = {14, 36, 58};
    for (int x : xs) {
        const auto p = skin::PlaceInFlow(bar, 0, 0, 20);
        EXPECT_EQ(p.drawX, x);
        EXPECT_EQ(p.drawY, 32);
    }
    EXPECT_EQ(bar.nextX, 80);
    skin::BarFlow shifted{.x = 10, .leftDis = 4, .midDis = 2};
    // A button's own offset moves those after it as well: 10 + 4 + 5 = 19, and the next, with no
    // offset, stands at 19 + 20 + 2 = 41.
    EXPECT_EQ(skin::PlaceInFlow(shifted, 5, 3, 20).drawX, 19);
    EXPECT_EQ(skin::PlaceInFlow(shifted, 0, 0, 20).drawX, 41);
}

TEST(BarFlow, IconsAreCentred) {
    // Half of the spare room goes before the icon: 100 + (24 - 16) / 2 = 104. An icon wider than
    // its button sticks out on both sides, as with 30 in 24, which starts at 97.
    const auto a = skin::CentredIcon(100, 50, 24, 20, 16, 16);
    EXPECT_EQ(a.drawX, 104);
    EXPECT_EQ(a.drawY, 52);
    EXPECT_EQ(skin::CentredIcon(100, 50, 24, 20, 30, 20).drawX, 97);
}

TEST(FrameGeometry, BlendsCoverEdgesAndCorners) {
    const auto blends = skin::FrameBlends(511, 401);
    // Four edges come first, then the corner dots: four corners, three steps and two colours make
    // 24. The loops below start at index 4 for that reason.
    ASSERT_EQ(blends.size(), 4u + 24u);
    EXPECT_EQ(blends[2].x, 509);
    EXPECT_EQ(blends[3].y, 399);
    // Corner dots: (i, 3 - i) black and (i + 1, 3 - i) white for i = 0..2.
    int black = 0, white = 0;
    // The source column tells the colours apart, as the white dots take theirs from column 1 of
    // the scratch image. Each colour must supply half of the dots.
    for (size_t i = 4; i < blends.size(); ++i) {
        EXPECT_EQ(blends[i].width, 1);
        (blends[i].srcX == 1 ? white : black)++;
        EXPECT_GE(blends[i].x, 0);
        EXPECT_LT(blends[i].x, 511);
        EXPECT_GE(blends[i].y, 0);
        EXPECT_LT(blends[i].y, 401);
    }
    EXPECT_EQ(black, 12);
    EXPECT_EQ(white, 12);
}

TEST(FrameGeometry, AtTwiceTheDpiEveryBlendIsTwiceTheSize) {
    const auto one = skin::FrameBlends(511, 401);
    // The caller passes sizes already scaled, 2 * 511 and 2 * 401, together with the scale; 192
    // dpi is twice the base of 96.
    const auto two = skin::FrameBlends(1022, 802, skin::Scale{192});
    ASSERT_EQ(two.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(two[i].x, one[i].x * 2) << i;
        EXPECT_EQ(two[i].y, one[i].y * 2) << i;
        EXPECT_EQ(two[i].width, one[i].width * 2) << i;
        EXPECT_EQ(two[i].height, one[i].height * 2) << i;
        // The source column is checked only for the edges and the white dots. Black dots have to
        // come from the black part, but their column need not be exactly double.
        if (i < 4 || one[i].srcX == 1) {
            EXPECT_EQ(two[i].srcX, one[i].srcX * 2) << i;
        }
    }
    const skin::FrameRect inner = skin::FrameInner(1022, 802, skin::Scale{192});
    // The inner rectangle scales with its margins: the left one is 2 pixels at this dpi, and the
    // right edge lies 4 short of 1022.
    EXPECT_EQ(inner.left, 2);
    EXPECT_EQ(inner.right, 1018);
}

TEST(FrameGeometry, CornerDotsStayInsideAndTouchingAtEveryScale) {
    for (const int dpi : {96, 120, 144, 168, 192, 240}) {
        const skin::Scale s{dpi};
        // At the scales between, the sizes are rounded: at 120 dpi the frame is 639 x 501.
        // Rounding each dot alone could open gaps or push it over the edge, which is what these
        // checks are for.
        const int w = s.Px(511), h = s.Px(401);
        // The dots are listed with eight entries to a step, four corners in two colours, so
        // entries 4 and 12 are neighbouring dots of one corner and colour.
        const auto blends = skin::FrameBlends(w, h, s);
        for (size_t i = 4; i < blends.size(); ++i) {
            const auto& b = blends[i];
            EXPECT_GE(b.width, 1) << dpi;
            EXPECT_GE(b.x, 0) << dpi;
            EXPECT_LE(b.x + b.width, w) << dpi;
            EXPECT_GE(b.y, 0) << dpi;
            EXPECT_LE(b.y + b.height, h) << dpi;
            // A dot's source lies wholly in one colour of the scratch image.
            const skin::FrameRect white = skin::FrameInner(w, h, s);
            // A dot that starts at the inner rectangle's left is white and must end inside it. The
            // others are black and must begin at or beyond its right and bottom.
            if (b.srcX == white.left) {
                EXPECT_LE(b.srcX + b.width, white.right) << dpi;
                EXPECT_LE(b.srcY + b.height, white.bottom) << dpi;
            } else {
                EXPECT_GE(b.srcX, white.right) << dpi;
                EXPECT_LE(b.srcX + b.width, w) << dpi;
                EXPECT_GE(b.srcY, white.bottom) << dpi;
            }
        }
        // Dot i at the top-left corner starts where dot i - 1 ends.
        EXPECT_EQ(blends[4 + 8].x, blends[4].x + blends[4].width) << dpi;
    }
}

TEST(Scale, RoundsHalfAwayFromZero) {
    // A length is multiplied by dpi / 96. At 144 dpi 511 gives 766.5, which becomes 767; at 120
    // dpi -37 gives -46.25, which becomes -46.
    struct Case { int dpi, units, px; };
    const Case cases[] = {
        {96, 511, 511}, {120, 511, 639}, {144, 511, 767}, {192, 511, 1022},
        {120, 2, 3}, {120, -37, -46}, {144, -68, -102}, {168, 1, 2}, {120, 1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::Scale{c.dpi}.Px(c.units), c.px) << c.dpi << " " << c.units;
    // A dpi of 0 or one far too large falls back to 96, so the scale never shrinks everything to
    // nothing or overflows sizes.
    EXPECT_EQ(skin::Scale::For(0).dpi, 96);
    EXPECT_EQ(skin::Scale::For(100000).dpi, 96);
    EXPECT_EQ(skin::Scale::For(144).dpi, 144);
}

TEST(FitPicture, ScalesByTheIntegerQuotients) {
    struct Case { unsigned w, h; skin::Size fit; skin::Size expected; };
    // The whole quotients of picture to fit decide the side. For 3000 x 700 they are 2 and 1, so
    // the width is fitted: 700 * 1266 / 3000 = 295. For 2000 x 700 both are 1 and the height is
    // fitted, giving 2000 * 668 / 700 = 1908, which may be wider than the fit.
    const Case cases[] = {
        {.w = 2000, .h = 700, .fit = {1266, 668}, .expected = {1908, 668}},
        {.w = 510, .h = 400, .fit = {1180, 924}, .expected = {510, 400}},
        {.w = 3000, .h = 700, .fit = {1266, 668}, .expected = {1266, 295}},
        {.w = 1266, .h = 668, .fit = {1266, 668}, .expected = {1266, 668}},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::FitPicture(c.w, c.h, c.fit), c.expected) << c.w << "x" << c.h;
}

TEST(CentrePicture, CentresInUnsignedArithmetic) {
    struct Case { unsigned w, h; skin::Point expected; };
    // The picture is fitted to one size but centred in the other. The first case is 1908 x 668
    // after fitting, so it starts at (2000 - 1908) / 2 = 46 and (768 - 668) / 2 = 50. No picture
    // here comes out larger than the screen.
    const skin::Size screen{2000, 768}, fit{1900, 668};
    const Case cases[] = {
        {.w = 2000, .h = 700, .expected = {46, 50}},    // scaled to the fit height: 1908 wide
        {.w = 4000, .h = 700, .expected = {50, 218}},   // scaled to the fit width: 332 high
        {.w = 510, .h = 400, .expected = {745, 184}},   // fits: own size
    };
    for (const auto& c : cases) EXPECT_EQ(skin::CentrePicture(c.w, c.h, fit, screen), c.expected) << c.w;
}

TEST(MeanColour, AveragesEveryPixelIgnoringAlpha) {
    auto p = kit::Picture::Sized(2, 1);
    p.CreateAlphaChannel();
    // The colours have red in the low byte, and each channel is averaged alone with the fraction
    // dropped: red (0x10 + 0x31) / 2 = 0x20, green 0x10, blue 0x7F.
    p.SetPixelColour(0, 0, 0x00000010);
    p.SetPixelColour(1, 0, 0x00FF2031);
    // Fully transparent pixels must still count in full; a mean weighted by alpha would have
    // nothing to divide by.
    p.SetAlpha(0);
    EXPECT_EQ(skin::MeanColour(p), 0x007F1020u);
    // An empty picture has no pixels to average, so the defined background colour is returned.
    EXPECT_EQ(skin::MeanColour(kit::Picture{}), skin::kEmptyBackgroundColour);
}

}  // namespace
