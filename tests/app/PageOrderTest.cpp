// The keyboard's way through the pages and what readers call each stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "ControlNames.h"
#include "PageOrder.h"
#include "ResourceIds.h"

namespace {

const names::ControlName* NameOf(int id) {
    for (const auto& c : names::kControls)
        if (c.id == id) return &c;
    return nullptr;
}

TEST(PageOrder, TabWrapsBothWaysAndStartsAtAnEndFromOutside) {
    const app::PageOrder& welcome = app::OrderOf(PAGE_WELCOME);
    struct Case { int current; bool forward; int expected; };
    const Case cases[] = {
        {IDS_NEXT, true, IDS_WELCOME_CANCEL},
        {IDS_NEXT, false, IDS_LICENCE_LINK},
        {IDS_CLOSE, true, IDC_AGREE},      // round the end
        {IDC_AGREE, false, IDS_CLOSE},     // and back
        {0, true, IDC_AGREE},              // nothing focused: the first
        {IDS_FINISH, false, IDS_CLOSE},    // not on this page: the last
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::NextInOrder(welcome, c.current, c.forward), c.expected) << c.current << " " << c.forward;
    EXPECT_EQ(app::NextInOrder(app::OrderOf(99), IDS_NEXT, true), 0);
}

TEST(PageOrder, TabPassesOverWhatCannotTakeTheFocus) {
    // The finish page as the local system account sees it: run-now disabled.
    const app::PageOrder& finish = app::OrderOf(PAGE_FINISH);
    const auto notRunNow = [](int id) { return id != IDC_RUN_NOW; };
    struct Case { int current; bool forward; int expected; };
    const Case cases[] = {
        {IDS_CLOSE, true, IDS_FINISH},   // round the end, over the box
        {IDS_FINISH, false, IDS_CLOSE},  // and back
        {0, true, IDS_FINISH},           // nothing focused: the first that can be
        {IDS_FINISH, true, IDS_MINIMISE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::NextFocusable(finish, c.current, c.forward, notRunNow), c.expected)
            << c.current << " " << c.forward;
    EXPECT_EQ(app::NextFocusable(finish, IDS_FINISH, true, [](int) { return false; }), 0);
    EXPECT_EQ(app::NextFocusable(finish, IDS_CLOSE, true, [](int) { return true; }), IDC_RUN_NOW);
}

TEST(PageOrder, EveryPageStartsOnAButtonOfItsOwnAndEveryStopHasANameAndKind) {
    for (const int page : {PAGE_WELCOME, PAGE_OPTIONS, PAGE_PROGRESS, PAGE_FINISH, PAGE_LICENCE, PAGE_CONFIRM}) {
        const app::PageOrder& order = app::OrderOf(page);
        ASSERT_FALSE(order.ids.empty()) << page;
        EXPECT_NE(std::find(order.ids.begin(), order.ids.end(), order.main), order.ids.end()) << page;
        EXPECT_TRUE(app::IsSkinButton(order.main)) << page;
        EXPECT_EQ(std::set<int>(order.ids.begin(), order.ids.end()).size(), order.ids.size()) << page;
        for (const int id : order.ids) {
            const names::ControlName* name = NameOf(id);
            ASSERT_NE(name, nullptr) << id;
            // Check boxes take their name from the page; everything else has one here.
            EXPECT_EQ(name->name == nullptr, name->role == names::Role::CheckBox) << id;
            EXPECT_EQ(app::IsSkinButton(id),
                      name->role == names::Role::Button || name->role == names::Role::Link) << id;
        }
    }
}

TEST(PageOrder, TheWindowsOwnButtonsComeLast) {
    for (const int page : {PAGE_WELCOME, PAGE_OPTIONS, PAGE_PROGRESS, PAGE_FINISH, PAGE_LICENCE}) {
        const auto& ids = app::OrderOf(page).ids;
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ(ids[ids.size() - 2], IDS_MINIMISE) << page;
        EXPECT_EQ(ids.back(), IDS_CLOSE) << page;
    }
}

}  // namespace
