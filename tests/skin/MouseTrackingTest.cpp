// The button state machine of mouse tracking, over plain control records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "MouseTracking.h"

namespace {

using skin::ControlCore;
using skin::Rect;

// Controls are held by unique_ptr, so the raw pointers in hitList and the references that Add
// returns stay good while both vectors grow. Nothing clears invalidated between events, so its
// size is a running count.
struct Page {
    std::vector<std::unique_ptr<ControlCore>> owned;
    std::vector<ControlCore*> hitList;
    std::vector<Rect> invalidated;
    char buffer[16] = "untouched";

    ControlCore& Add(const char* type, int x, int y, int w, int h, int id, const char* hint = "") {
        owned.push_back(std::make_unique<ControlCore>(x, y, w, h, id));
        owned.back()->SetTypeName(type);
        owned.back()->SetHint(hint);
        hitList.push_back(owned.back().get());
        return *owned.back();
    }
    // The size passed with the buffer is 16, terminator included. Rectangles reach invalidated
    // only through this callback, so a direct SetState in a test adds none.
    int Event(int x, int y, unsigned char press) {
        return skin::TrackMouse(hitList, x, y, press, {buffer, sizeof buffer},
                                [this](const Rect& r) { invalidated.push_back(r); });
    }
};

TEST(MouseTracking, StateTableOfOneButton) {
    struct Step { int x, y; unsigned char press; int result, state; size_t invalidations; };
    // Button covers x 10..29, y 10..19.
    const Step steps[] = {
        {.x = 0, .y = 0, .press = 0, .result = 0, .state = skin::Normal, .invalidations = 0},
        {.x = 10, .y = 10, .press = 0, .result = 0, .state = skin::Hover, .invalidations = 1},
        {.x = 20, .y = 15, .press = 0, .result = 0, .state = skin::Hover, .invalidations = 1},
        {.x = 29, .y = 19, .press = 1, .result = 5, .state = skin::Pressed, .invalidations = 2},
        {.x = 29, .y = 19, .press = 1, .result = 5, .state = skin::Pressed, .invalidations = 3},
        {.x = 29, .y = 19, .press = 0, .result = 0, .state = skin::Hover, .invalidations = 4},
        {.x = 30, .y = 19, .press = 0, .result = 0, .state = skin::Normal, .invalidations = 5},
        {.x = 15, .y = 20, .press = 2, .result = 0, .state = skin::Normal, .invalidations = 5},
        {.x = 15, .y = 12, .press = 1, .result = 5, .state = skin::Pressed, .invalidations = 6},
        {.x = 0, .y = 0, .press = 0, .result = 0, .state = skin::Normal, .invalidations = 7},
    };
    Page page;
    ControlCore& b = page.Add("SystemButton", 10, 10, 20, 10, 5);
    int n = 0;
    // The steps share one button, so each starts from the state the one before left. Repeating the
    // hover at step 2 adds no invalidation, but repeating the press at step 4 reports 5 again and
    // adds one, 2 to 3.
    for (const auto& s : steps) {
        EXPECT_EQ(page.Event(s.x, s.y, s.press), s.result) << "step " << n;
        EXPECT_EQ(b.State(), s.state) << "step " << n;
        EXPECT_EQ(page.invalidated.size(), s.invalidations) << "step " << n;
        ++n;
    }
    // Position 10,10 and size 20 by 10 give the edges 10, 10, 30, 20. Right and bottom are
    // exclusive: x 29 hits and x 30 misses.
    for (const auto& r : page.invalidated) EXPECT_EQ(r, (Rect{10, 10, 30, 20}));
}

TEST(MouseTracking, HintIsCopiedOnceOnEntryAndCutToTheBuffer) {
    Page page;
    page.Add("Button", 0, 0, 50, 50, 1, "a hint much longer than the buffer");
    page.Event(5, 5, 0);
    EXPECT_STREQ(page.buffer, "a hint much lon");  // 15 bytes and the zero
    // Overwriting the hint makes a second copy visible: if a move inside the button copied again,
    // the marker would be gone.
    std::strcpy(page.buffer, "marker");
    page.Event(6, 6, 0);
    page.Event(7, 7, 0);
    EXPECT_STREQ(page.buffer, "marker");
    EXPECT_EQ(page.invalidated.size(), 1u);
    page.Event(8, 8, 1);  // press: no hint either
    EXPECT_STREQ(page.buffer, "marker");
}

TEST(MouseTracking, OverlapPressTakesTheFirstMoveHoversBoth) {
    Page page;
    ControlCore& a = page.Add("SystemButton", 0, 0, 20, 20, 1, "first");
    ControlCore& b = page.Add("Button", 10, 10, 20, 20, 2, "second");
    // Point 15,15 lies in both squares, 0..19 and 10..29. A move visits both, so the later hint
    // overwrites the first.
    EXPECT_EQ(page.Event(15, 15, 0), 0);
    EXPECT_EQ(a.State(), skin::Hover);
    EXPECT_EQ(b.State(), skin::Hover);
    EXPECT_STREQ(page.buffer, "second");
    EXPECT_EQ(page.Event(15, 15, 1), 1);
    EXPECT_EQ(a.State(), skin::Pressed);
    EXPECT_EQ(b.State(), skin::Hover);  // not examined after the press
}

TEST(MouseTracking, PressOnNothingAndOtherTypesAreSkipped) {
    Page page;
    ControlCore& a = page.Add("SystemButton", 0, 0, 10, 10, 1);
    ControlCore& t = page.Add("TitleText", 0, 0, 100, 100, 9);
    ControlCore& bar = page.Add("ToolBar", 0, 0, 100, 100, 8);
    a.SetState(skin::Hover);
    EXPECT_EQ(page.Event(50, 50, 1), 0);
    EXPECT_EQ(a.State(), skin::Normal);
    EXPECT_EQ(t.State(), skin::Normal);
    EXPECT_EQ(bar.State(), skin::Normal);
    EXPECT_EQ(page.Event(5, 5, 0), 0);
    // One invalidation for the SystemButton falling from Hover to Normal, one for entering it
    // again at 5,5; the TitleText and ToolBar under both points add none.
    EXPECT_EQ(page.invalidated.size(), 2u);
}

TEST(MouseTracking, LeaveAtOriginKeepsOnlyAButtonThatContainsIt) {
    Page page;
    ControlCore& corner = page.Add("Button", 0, 0, 5, 5, 1);
    ControlCore& other = page.Add("Button", 50, 50, 5, 5, 2);
    corner.SetState(skin::Hover);
    other.SetState(skin::Pressed);
    // A move to 0,0 drops the Pressed button at 50..54 to Normal, but the corner button covers
    // 0..4 and holds the point, so it stays hovered.
    page.Event(0, 0, 0);
    EXPECT_EQ(corner.State(), skin::Hover);
    EXPECT_EQ(other.State(), skin::Normal);
}

TEST(MouseTracking, NegativeRectangleBeforeFirstPaintCannotBeHit) {
    Page page;
    ControlCore& b = page.Add("SystemButton", -37, 3, 36, 23, 2002);
    EXPECT_EQ(page.Event(480, 10, 1), 0);
    // Add took a width and height, SetRect takes edges: -37 plus 36 ended at -1, left of the
    // client area, while 474..509 now holds 480.
    b.SetRect(474, 3, 510, 26);
    EXPECT_EQ(page.Event(480, 10, 1), 2002);
    EXPECT_EQ(page.Event(510, 10, 1), 0);  // right edge is outside
}

TEST(MouseTracking, NullOrEmptyHintBufferIsSafe) {
    char one[1] = {'x'};
    skin::CopyHint("abc", {one, 1});
    // One byte has room for the terminator alone.
    EXPECT_EQ(one[0], '\0');
    skin::CopyHint("abc", {nullptr, 10});
    skin::CopyHint("abc", {one, 0});
}

}  // namespace
