// A page told its window's DPI changed, the keyboard's focus mark, and what
// the engine tells a screen reader of a page.
#include <gtest/gtest.h>

#include <map>

#include "ResourceIds.h"
#include "SkinTestSupport.h"

namespace {

using namespace skin_test;

struct Welcome : BoundPage {
    Welcome() : BoundPage(PAGE_WELCOME) {}
    std::map<int, skin::Rect> HitRects() {
        page->Compose();  // buttons place themselves as they draw
        std::map<int, skin::Rect> rects;
        for (auto* c : page->HitList()) rects[c->Id()] = c->HitRect();
        return rects;
    }
};

TEST(ScaledPage, ADpiChangeLaysThePageOutAgainAtTwiceTheSize) {
    Welcome w;
    ASSERT_NE(w.page, nullptr);
    const auto at96 = w.HitRects();
    w.engine->SetWindowDpi(w.window.Get(), 192);
    RECT client{};
    GetClientRect(w.window.Get(), &client);
    EXPECT_EQ(client.right, 1022);
    EXPECT_EQ(client.bottom, 802);
    const auto at192 = w.HitRects();
    ASSERT_EQ(at192.size(), at96.size());
    for (const auto& [id, r] : at96) {
        const skin::Rect& big = at192.at(id);
        EXPECT_EQ(big, (skin::Rect{r.left * 2, r.top * 2, r.right * 2, r.bottom * 2})) << id;
    }
    // A press lands on a button at its new place, and not at its old one.
    const skin::Rect next = at192.at(IDS_NEXT);
    char hint[kHintTextBytes] = {};
    EXPECT_EQ(w.engine->MouseEvent(w.window.Get(), (next.left + next.right) / 2, (next.top + next.bottom) / 2, 1, hint),
              IDS_NEXT);
    const skin::Rect close = at96.at(IDS_CLOSE);
    EXPECT_EQ(w.engine->MouseEvent(w.window.Get(), close.left + 2, close.top + 2, 1, hint), 0);
    EXPECT_EQ(w.page->Compose().Width(), 1022);
}

TEST(ScaledPage, DpiOutsideAnyDisplayIsReadAsTheLayoutsOwn) {
    Welcome w;
    for (const int dpi : {0, -96, 100000}) {
        w.engine->SetWindowDpi(w.window.Get(), dpi);
        RECT client{};
        GetClientRect(w.window.Get(), &client);
        EXPECT_EQ(client.right, 511) << dpi;
    }
}

TEST(ScaledPage, TheFocusMarkLiesInsideItsButtonAndGoesWithoutATrace) {
    Welcome w;
    const auto rects = w.HitRects();
    const kit::Surface& plain = w.page->Compose();
    std::vector<Rgb> before;
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 511; ++x) before.push_back(Pixel(plain, x, y));
    EXPECT_FALSE(w.page->SetFocusControl(9999));  // no such button: no mark
    EXPECT_TRUE(w.page->SetFocusControl(IDS_NEXT));
    const kit::Surface& marked = w.page->Compose();
    const skin::Rect next = rects.at(IDS_NEXT);
    int changed = 0;
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 511; ++x) {
            if (Pixel(marked, x, y) == before[static_cast<size_t>(y * 511 + x)]) continue;
            ++changed;
            EXPECT_TRUE(next.Contains(x, y)) << "the mark reached " << x << "," << y;
        }
    EXPECT_GT(changed, next.right - next.left);  // a dotted ring round it, not a dot
    w.page->SetFocusControl(0);
    const kit::Surface& cleared = w.page->Compose();
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 511; ++x) ASSERT_EQ(Pixel(cleared, x, y), before[static_cast<size_t>(y * 511 + x)]);
}

TEST(ScaledPage, APageReadsAsItsTextsThenItsButtonsWithPlacesAndFocus) {
    Welcome w;
    w.HitRects();
    w.engine->SetFocusControl(w.window.Get(), IDS_NEXT);
    SkinControlInfo infos[16];
    const int count = w.engine->GetPageControls(w.window.Get(), infos, 16);
    ASSERT_EQ(count, 6);  // one line of text, five buttons
    EXPECT_EQ(infos[0].kind, kSkinText);
    EXPECT_GT(infos[0].rect.right, infos[0].rect.left + 50);  // the drawn line's extent
    EXPECT_EQ(infos[0].rect.left, 32);
    int focused = 0;
    for (int i = 1; i < count; ++i) {
        EXPECT_EQ(infos[i].kind, kSkinButton);
        EXPECT_GT(infos[i].rect.right, infos[i].rect.left);
        if (infos[i].focused) focused = infos[i].id;
    }
    EXPECT_EQ(focused, IDS_NEXT);
    // Asked for fewer, it writes no more and still says how many there are.
    SkinControlInfo one[1];
    EXPECT_EQ(w.engine->GetPageControls(w.window.Get(), one, 1), 6);
    EXPECT_EQ(w.engine->GetPageControls(w.window.Get(), nullptr, 0), 6);
    TestWindow stranger;
    EXPECT_EQ(w.engine->GetPageControls(stranger.Get(), infos, 16), 0);
}

}  // namespace
