/*
 * Drives one StripAnimation object through successive paints and compares the frame numbers it
 * gives. NextFrame both answers and advances, so each expectation depends on the calls before it
 * in the same test, and reordering them changes the numbers. The last test pairs it with Tick,
 * painting once after each true answer until none is wanted.
 */
#include <gtest/gtest.h>

#include "StripAnimation.h"

namespace {

using skin::StripAnimation;

std::vector<int> Paints(StripAnimation& a, int state, int count) {
    std::vector<int> frames;
    for (int i = 0; i < count; ++i) frames.push_back(a.NextFrame(state));
    return frames;
}

TEST(StripAnimation, ThreeFrameStrip) {
    StripAnimation a(3);
    EXPECT_EQ(Paints(a, skin::Normal, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(Paints(a, skin::Hover, 2), (std::vector<int>{1, 1}));
    EXPECT_EQ(Paints(a, skin::Pressed, 1), (std::vector<int>{2}));
    EXPECT_EQ(Paints(a, skin::Normal, 2), (std::vector<int>{0, 0}));
}

TEST(StripAnimation, TwelveFramesStepTenTimesForwardAndBack) {
    StripAnimation a(12);
    // Frame 0 is the resting picture and 11 the pressed one, so hovering walks 1 to 10 in ten
    // paints and the last two paints repeat 10.
    EXPECT_EQ(Paints(a, skin::Hover, 12), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}));
    EXPECT_EQ(a.ShownState(), skin::Hover);
    EXPECT_EQ(Paints(a, skin::Normal, 11), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}));
}

TEST(StripAnimation, PressMidwayShowsPressedThenReleaseContinues) {
    StripAnimation a(12);
    Paints(a, skin::Hover, 4);  // frames 1..4
    EXPECT_EQ(a.NextFrame(skin::Pressed), 11);
    // The pressed frame takes no step of its own: the walk stood at 4 before the press, so 5 comes
    // next.
    EXPECT_EQ(a.NextFrame(skin::Hover), 5);
}

TEST(StripAnimation, ShortAndEmptyStrips) {
    struct Case { int frames; int hover; int pressed; int normal; };
    const Case cases[] = {
        {.frames = 2, .hover = 0, .pressed = 1, .normal = 0},
        {.frames = 1, .hover = -1, .pressed = 0, .normal = 0},
        {.frames = 0, .hover = -1, .pressed = -1, .normal = -1},
    };
    for (const auto& c : cases) {
        StripAnimation a(c.frames);
        EXPECT_EQ(a.NextFrame(skin::Hover), c.hover) << c.frames;
        EXPECT_EQ(a.NextFrame(skin::Pressed), c.pressed) << c.frames;
        EXPECT_EQ(a.NextFrame(skin::Normal), c.normal) << c.frames;
        EXPECT_EQ(a.NextFrame(7), -1);
    }
}

TEST(StripAnimation, TickAsksForPaintsUntilTheFinalFrame) {
    StripAnimation a(12);
    EXPECT_FALSE(a.Tick(skin::Normal));
    int paints = 0;
    while (a.Tick(skin::Hover)) {
        a.NextFrame(skin::Hover);
        // Ends the test should Tick never turn false.
        ASSERT_LT(++paints, 50);
    }
    EXPECT_EQ(paints, 10);
    paints = 0;
    while (a.Tick(skin::Normal)) {
        a.NextFrame(skin::Normal);
        ASSERT_LT(++paints, 50);
    }
    EXPECT_EQ(paints, 10);  // frames 9..1 and back to 0 at rest
    // The index ends at 1 although the tenth paint showed frame 0.
    EXPECT_EQ(a.FrameIndex(), 1);
}

}  // namespace
