// The six installer pages composed in memory: frame, background colour,
// resolved positions, button looks and texts, proved pixel by pixel. Each
// run leaves a screenshot of every page in the build tree.
#include <gtest/gtest.h>

#include "SkinTestSupport.h"
#include "SystemButton.h"
#include "TextAndImage.h"

namespace {

using namespace skin_test;

struct Page : BoundPage {
    using BoundPage::BoundPage;
    // Finds a control in the page's hit list by id, or gives null. The cast is unchecked, so pass
    // only ids of controls that are SystemButton objects.
    skin::SystemButton* Button(int id) const {
        for (auto* c : page->HitList())
            if (c->Id() == id) return static_cast<skin::SystemButton*>(c);
        return nullptr;
    }
};

TEST(PageComposition, EveryPageIsComposedAndSaved) {
    const char* names[] = {"welcome", "options", "progress", "finish", "licence", "confirm"};
    // Indexed like names: the first five pages share one size and the sixth is smaller.
    const SIZE sizes[] = {{511, 401}, {511, 401}, {511, 401}, {511, 401}, {511, 401}, {340, 150}};
    for (int i = 0; i < 6; ++i) {
        Page p(i);
        ASSERT_NE(p.page, nullptr) << i;
        const auto& s = p.page->Compose();
        EXPECT_EQ(s.Width(), sizes[i].cx) << names[i];
        EXPECT_EQ(s.Height(), sizes[i].cy) << names[i];
        SaveScreenshot(s, std::string("page-") + std::to_string(i) + "-" + names[i]);
    }
}

TEST(PageComposition, FrameEdgesAndCornersFollowTheBlendRule) {
    Page p(2);  // progress page: no control reaches the frame's corners
    const auto& s = p.page->Compose();
    const int w = s.Width(), h = s.Height();
    int checked = 0;
    // ASSERT_TRUE returns from the lambda only, so a mismatch is reported but not counted, and the
    // loops go on. The expected value is the background picture with the frame blends replayed
    // over it.
    auto check = [&](int x, int y) {
        const Rgb expected = Framed(CanvasPixel(x, y), x, y, w, h);
        ASSERT_TRUE(Near(Pixel(s, x, y), expected, 2)) << "at " << x << "," << y << ": " << Pixel(s, x, y)
                                                       << " expected " << expected;
        ++checked;
    };
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) {
            check(x, y);
            check(w - 1 - x, h - 1 - y);
            check(x, h - 1 - y);
        }
    for (int y = 40; y < h - 40; y += 7) {
        if (y >= 67 && y < 95) continue;  // the step bar picture lies there
        for (int x : {0, 1, 2, w - 3, w - 2, w - 1}) check(x, y);
    }
    for (int x = 40; x < 430; x += 9)
        for (int y : {0, 1, 2, h - 3, h - 2, h - 1}) check(x, y);
    // The rule is not the identity: the dark outer line really is darker.
    EXPECT_LT(Pixel(s, 0, 200).r + 10, CanvasPixel(0, 200).r);
    // On a 511 by 401 page the loops visit 591 points: 75 in corners, 252 along the sides, 264
    // along top and bottom. The floor catches loops that run too little.
    EXPECT_GT(checked, 300);
}

TEST(PageComposition, LastColumnAndRowShowTheBackgroundColour) {
    Page p(1);
    const auto& s = p.page->Compose();
    // The expected colour comes straight from the engine and not through CanvasPixel, so the test
    // also ties the engine's background colour to the mean of the shipped picture.
    const Rgb mean = FromColorRef(p.engine->GetBackgroundColour());
    EXPECT_EQ(mean, FromColorRef(skin::MeanColour(ShippedBackground().Pixels())));
    for (int y = 30; y < 395; y += 5)
        EXPECT_TRUE(Near(Pixel(s, 510, y), Framed(mean, 510, y, 511, 401), 2)) << "column 510 at " << y;
    for (int x = 5; x < 500; x += 5)
        EXPECT_TRUE(Near(Pixel(s, x, 400), Framed(mean, x, 400, 511, 401), 2)) << "row 400 at " << x;
}

TEST(PageComposition, NegativePositionsResolveFromTheRightEdge) {
    struct Case { int page; int id; skin::Rect before; skin::Rect after; };
    // A negative edge counts from the page's width: on page 0, -37 + 511 = 474 and -1 + 511 = 510;
    // on page 5, 340 wide, -37 gives 303. The vertical edges stay.
    const Case cases[] = {
        {.page = 0, .id = 2002, .before = {-37, 3, -1, 26}, .after = {474, 3, 510, 26}},
        {.page = 0, .id = 2001, .before = {-68, 3, -37, 26}, .after = {443, 3, 474, 26}},
        {.page = 5, .id = 2002, .before = {-37, 3, -1, 26}, .after = {303, 3, 339, 26}},
    };
    for (const auto& c : cases) {
        Page p(c.page);
        auto* b = p.Button(c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->HitRect(), c.before) << c.id;
        // The press lands where the button will be, yet finds nothing, because the hit rectangle
        // is still the negative one until Compose resolves it. Tests that aim at such a button
        // must compose first.
        EXPECT_EQ(p.engine->MouseEvent(p.window.Get(), c.after.left + 3, 10, 1, static_cast<char*>(nullptr)), 0);
        p.page->Compose();
        EXPECT_EQ(b->HitRect(), c.after) << c.id;
        EXPECT_EQ(p.engine->MouseEvent(p.window.Get(), c.after.left + 3, 10, 1, static_cast<char*>(nullptr)), c.id);
    }
}

// Which strip frame the composition shows for a button: the frame whose
// pixels, blended over what lies under the button, match everywhere.
int ShownFrame(const kit::Surface& s, const skin::SystemButton& b, const kit::KitImage& strip) {
    // Frames lie side by side, each as wide as the button: 372 / 31 gives 12 for the minimise
    // strip.
    const int frames = strip.Width() / b.Width();
    for (int f = 0; f < frames; ++f) {
        bool all = true;
        // Samples every second pixel each way and stops at the first mismatch. The lowest matching
        // frame wins, and -1 means none matched.
        for (int y = 0; y < b.Height() && all; y += 2)
            for (int x = 0; x < b.Width() && all; x += 2) {
                const int px = b.DrawX() + x, py = b.DrawY() + y;
                // Takes only background and frame to lie under the button; another control there
                // could keep every frame from matching.
                const Rgb under = Framed(CanvasPixel(px, py), px, py, s.Width(), s.Height());
                all = Near(Pixel(s, px, py), Over(strip.ReadPixel(f * b.Width() + x, y), under), 3);
            }
        if (all) return f;
    }
    return -1;
}

TEST(PageComposition, ButtonsShowNormalHoverAndPressedFrames) {
    struct Case { int id; int resource; };
    const Case cases[] = {{2004, 155}, {2005, 156}, {2003, 154}, {2002, 150}};
    for (const auto& c : cases) {
        Page p(0);
        auto* b = p.Button(c.id);
        ASSERT_NE(b, nullptr);
        kit::KitImage strip;
        strip.LoadPngResource(framework::OwnModule(), c.resource);
        const HWND w = p.window.Get();
        p.page->Compose();  // places the buttons
        // Read after Compose, since the hit rectangle may be negative before it. The same point
        // serves hover and press, giving frames 0, 1, 2 and, after the move to 0,0, frame 0 again.
        const int cx = b->HitRect().left + 2, cy = b->HitRect().top + 2;
        EXPECT_EQ(ShownFrame(p.page->Compose(), *b, strip), 0) << c.id;
        p.engine->MouseEvent(w, cx, cy, 0, static_cast<char*>(nullptr));
        EXPECT_EQ(ShownFrame(p.page->Compose(), *b, strip), 1) << c.id;
        EXPECT_EQ(p.engine->MouseEvent(w, cx, cy, 1, static_cast<char*>(nullptr)), c.id);
        EXPECT_EQ(ShownFrame(p.page->Compose(), *b, strip), 2) << c.id;
        p.engine->MouseEvent(w, 0, 0, 0, static_cast<char*>(nullptr));
        EXPECT_EQ(ShownFrame(p.page->Compose(), *b, strip), 0) << c.id;
    }
}

TEST(PageComposition, MinimiseStripAnimatesTenStepsForwardAndBack) {
    Page p(0);
    auto* b = p.Button(2001);
    kit::KitImage strip;
    strip.LoadPngResource(framework::OwnModule(), 151);
    ASSERT_EQ(strip.Width(), 372);
    p.page->Compose();
    // After Compose the button spans x 443..473, so 450 hovers it.
    p.engine->MouseEvent(p.window.Get(), 450, 10, 0, static_cast<char*>(nullptr));
    std::vector<int> forward, back;
    // Each Compose advances the strip by one frame, so the number of calls is part of the test.
    // Twelve calls reach frame 10 at the tenth and hold there; eleven more go from 9 down to 0 and
    // hold.
    for (int i = 0; i < 12; ++i) forward.push_back(ShownFrame(p.page->Compose(), *b, strip));
    p.engine->MouseEvent(p.window.Get(), 0, 0, 0, static_cast<char*>(nullptr));
    for (int i = 0; i < 11; ++i) back.push_back(ShownFrame(p.page->Compose(), *b, strip));
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}));
    EXPECT_EQ(back, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}));
}

TEST(PageComposition, TextsAreDrawnAtTheirPlaceInTheirColour) {
    int texts = 0;
    for (int index : {0, 1, 3, 4}) {
        Page p(index);
        for (auto* c : p.page->Controls()) {
            if (c->TypeName() != "TitleText") continue;
            auto* t = static_cast<skin::MyText*>(c);
            const std::string words = t->Text();
            // The text's pixels are what changes when it is taken away.
            const auto& with = p.page->Compose();
            std::vector<Rgb> drawn;
            // Copied pixel by pixel because the next Compose may draw into the same surface.
            for (int y = 0; y < with.Height(); ++y)
                for (int x = 0; x < with.Width(); ++x) drawn.push_back(Pixel(with, x, y));
            t->SetText("");
            const auto& without = p.page->Compose();
            // Put back before the next text on this page is checked, so that each comparison
            // differs by one text only.
            t->SetText(words);
            SIZE ext{};
            {
                kit::Font f(CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, OUT_RASTER_PRECIS, 0,
                                        PROOF_QUALITY, 0, words.c_str()));
                // Declared after f, so destroyed before it: a font must leave the device context
                // before it is deleted.
                kit::SelectObjectScope sel(without.Dc(), f.Get());
                GetTextExtentPoint32A(without.Dc(), words.c_str(), static_cast<int>(words.size()), &ext);
            }
            ASSERT_GT(ext.cx, 20);
            const Rgb ink = FromColorRef(t->Colour());
            auto dist = [](const Rgb& a, const Rgb& b) {
                return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            };
            // closest starts at 765, which is 3 * 255, the largest distance two colours can have.
            int inside = 0, outside = 0, awayFromInk = 0, closest = 765;
            for (int y = 0; y < without.Height(); ++y)
                for (int x = 0; x < without.Width(); ++x) {
                    const Rgb a = drawn[static_cast<size_t>(y * without.Width() + x)];
                    const Rgb b = Pixel(without, x, y);
                    if (a == b) continue;
                    const bool in = x >= t->X() && x < t->X() + ext.cx && y >= t->Y() && y < t->Y() + ext.cy;
                    (in ? inside : outside)++;
                    // Anti-aliased strokes: every changed pixel moved toward the ink.
                    awayFromInk += dist(a, ink) >= dist(b, ink);
                    closest = std::min(closest, dist(a, ink));
                }
            // More changed pixels than the text is wide rules out a single line or stray dots;
            // closest then shows that at least one pixel came near the ink.
            EXPECT_GT(inside, ext.cx) << "page " << index << ", " << words.size() << " bytes";
            EXPECT_EQ(outside, 0) << "page " << index;
            EXPECT_EQ(awayFromInk, 0) << "page " << index;
            EXPECT_LT(closest, 320) << "page " << index;
            ++texts;
        }
    }
    // Guards against a pass with nothing checked, as the loop skips controls of other types.
    EXPECT_EQ(texts, 6);
}

TEST(PageComposition, KeptBitmapsGiveTheSamePixelsAsNewOnes) {
    Page p(0);
    p.page->Compose();  // places the buttons, then hover the animated one
    p.engine->MouseEvent(p.window.Get(), 450, 10, 0, static_cast<char*>(nullptr));
    auto* b = p.Button(2001);
    ASSERT_EQ(b->State(), skin::Hover);
    // The second, smaller size makes the page compose after a resize, where a bitmap kept from 511
    // by 401 would no longer fit.
    for (const SIZE size : {SIZE{511, 401}, SIZE{380, 300}}) {
        SetWindowPos(p.window.Get(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        p.page->SetLiteralPaint(true);
        const kit::Surface& literal = p.page->Compose();
        std::vector<Rgb> expected;
        for (int y = 0; y < literal.Height(); ++y)
            for (int x = 0; x < literal.Width(); ++x) expected.push_back(Pixel(literal, x, y));
        // The strip animation moved on by one frame: draw the same frame again.
        b->SetState(skin::Normal);
        p.page->Compose();
        b->SetState(skin::Hover);
        p.page->SetLiteralPaint(false);
        const kit::Surface& kept = p.page->Compose();
        ASSERT_EQ(kept.Width(), size.cx);
        size_t differ = 0;
        for (int y = 0; y < kept.Height(); ++y)
            for (int x = 0; x < kept.Width(); ++x) {
                const Rgb want = expected[static_cast<size_t>(y * kept.Width() + x)];
                // differ++ runs only for a differing pixel: all of them are counted, but just the
                // first five are printed.
                if (!(Pixel(kept, x, y) == want) && differ++ < 5)
                    ADD_FAILURE() << x << "," << y << " " << Pixel(kept, x, y) << " vs " << want;
            }
        EXPECT_EQ(differ, 0u) << size.cx << "x" << size.cy;
    }
}

}  // namespace
