// The engine's interface: creation from the two documents, binding,
// window shape, hint copies, the sound forms of bad input.
#include <gtest/gtest.h>

#include <cstring>

#include "ResourceIds.h"
#include "SkinTestSupport.h"

namespace {

using namespace skin_test;

// Each entry ties an id used in the layout to a picture resource number, written as text in path.
// The tests below see 149 as 510 pixels wide and 150 as 108.
const char kRegistry[] =
    "<r><image id=\"IDB_GBK\" path=\"149\"/><image id=\"CLOSE\" path=\"150\"/></r>";

TEST(Engine, LayoutsThatDoNotParseGiveNoEngine) {
    // The last layout is built with an explicit length because a plain literal would end at the
    // zero byte, and that byte is what the case needs inside the text.
    const std::string bad[] = {"", "<a>", "plain text", "<?xml version=\"1.0\"?>", "<!-- only -->",
                               std::string("<w src='x'>\0<P/></w>", 18)};
    for (const auto& layout : bad) {
        EXPECT_EQ(EngineFrom(layout, kRegistry), nullptr) << layout;
        // The exported function takes pointers and lengths, so the closing zero of the registry
        // literal is left out of its size. It must refuse the same layouts, and null documents
        // too.
        EXPECT_EQ(getPointer(layout.data(), static_cast<unsigned long>(layout.size()), kRegistry,
                             sizeof kRegistry - 1), nullptr);
    }
    EXPECT_EQ(getPointer(nullptr, 0, nullptr, 0), nullptr);
}

TEST(Engine, PagesAreTheRootsChildrenWhateverTheirNamesAndLineEnds) {
    struct Case { std::string layout; size_t pages; };
    // Only elements below the root count as pages, whatever they are called; the comment and the
    // line breaks of the second case do not. A root without children still gives an engine, with
    // no pages.
    const Case cases[] = {
        {.layout = "<w src=\"IDB_GBK\"><A/><b/><Page9/></w>", .pages = 3},
        {.layout = "<w>\r\n<A pos=\"1,1\"\r/>\r<!--c-->\r\n</w>", .pages = 1},
        {.layout = "<w/>", .pages = 0},
    };
    for (const auto& c : cases) {
        auto engine = EngineFrom(c.layout, kRegistry);
        ASSERT_NE(engine, nullptr) << c.layout;
        EXPECT_EQ(engine->PageCount(), c.pages);
    }
}

TEST(Engine, BackgroundPictureIsFoundByExactId) {
    struct Case { const char* src; const char* registry; int width; };
    // Ids are compared with case, so "idb_gbk" finds nothing. When an id occurs twice the first
    // entry wins: 150, 108 wide, and not 149. A path that is no number gives no picture, yet the
    // engine is still made.
    const Case cases[] = {
        {.src = "IDB_GBK", .registry = kRegistry, .width = 510},
        {.src = "idb_gbk", .registry = kRegistry, .width = 0},
        {.src = "D", .registry = "<r><x id=\"D\" path=\"150\"/><y id=\"D\" path=\"149\"/></r>", .width = 108},
        {.src = "D", .registry = "<r><x id=\"D\" path=\"nope\"/></r>", .width = 0},
    };
    for (const auto& c : cases) {
        auto engine = EngineFrom(std::string("<w src=\"") + c.src + "\"><P/></w>", c.registry);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->BackgroundPicture().Width(), c.width) << c.src;
    }
}

TEST(Engine, RegistryThatDoesNotParseIsReportedAndLeavesAnEmptySkin) {
    int errors = 0;
    // The layout itself is good here. Only the registry is broken, and that costs the pictures but
    // not the engine.
    auto engine = EngineFrom("<w src=\"IDB_GBK\"><P pos=\"0,0\" size=\"50,40\"/></w>", "<r><oops></r>", &errors);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(engine->Registry().empty());
    TestWindow w;
    engine->AttachPage(w.Get(), 0);
    // No picture: the background colour is the defined one, and so is the canvas.
    EXPECT_EQ(engine->GetBackgroundColour(), skin::kEmptyBackgroundColour);
    // The point lies inside the 50 x 40 page, so the composed page must show the fallback colour
    // there.
    const auto& s = engine->FindWindow(w.Get())->Compose();
    EXPECT_EQ(Pixel(s, 20, 20), FromColorRef(skin::kEmptyBackgroundColour));
}

TEST(Engine, OutOfRangeIndicesDoNothingAndReturnZero) {
    auto engine = ShippedEngine();
    TestWindow w;
    // The shipped layout has pages 0 to 5, so 6 is the first index past the end. None of the three
    // calls may bind the window.
    for (int index : {-1, 6, 1000}) engine->AttachPage(w.Get(), index);
    EXPECT_EQ(engine->WindowCount(), 0u);
    // The buffer holds text beforehand, so a write to it for a window without a page would show.
    char hint[8] = "same";
    EXPECT_EQ(engine->MouseEvent(w.Get(), 480, 10, 1, hint), 0);
    EXPECT_STREQ(hint, "same");
    // These calls get a window that was never bound, and have to return without doing anything.
    engine->PaintWindow(w.Get());
    engine->TickAnimations(w.Get());
    engine->DetachWindow(w.Get());
    // Even index 0 is out of range here, as no page has been bound.
    for (int i : {-1, 0, 7}) {
        EXPECT_EQ(engine->GetBodyX(i), 0);
        EXPECT_EQ(engine->GetBodyHeight(i), 0);
    }
    EXPECT_EQ(engine->GetBackgroundColour(), 0u);
    EXPECT_EQ(engine->GetCommittedScrollX(), 0);
    EXPECT_FALSE(engine->ArrangeBarButtons(nullptr, 0));
    // There is no canvas yet; one appears only after a page has been bound and used.
    EXPECT_EQ(engine->GetCanvasDC(), nullptr);
}

TEST(Engine, AttachPageMovesAndSizesTheWindow) {
    auto engine = ShippedEngine();
    // The second window is a child of the first, so the two kinds of position can be told apart:
    // the top window is placed on the screen, the child inside its parent.
    TestWindow top, child(top.Get());
    engine->AttachPage(top.Get(), 0);
    engine->AttachPage(child.Get(), 5);
    RECT r{};
    GetWindowRect(top.Get(), &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 511);
    EXPECT_EQ(r.bottom - r.top, 401);
    GetWindowRect(child.Get(), &r);
    // GetWindowRect answers in screen coordinates, so the child shows its parent's 100 rather than
    // its own 0.
    EXPECT_EQ(r.left, 100);  // (0, 0) of its parent's client area
    EXPECT_EQ(r.right - r.left, 340);
    EXPECT_EQ(r.bottom - r.top, 150);
}

TEST(Engine, SameWindowBoundTwiceUsesTheFirstUntilDetached) {
    auto engine = ShippedEngine();
    TestWindow w;
    engine->AttachPage(w.Get(), 0);
    // A second binding is added beside the first and does not replace it. Searches by window stop
    // at the first, so page 0 answers and page 5 is hidden behind it.
    engine->AttachPage(w.Get(), 5);
    ASSERT_EQ(engine->WindowCount(), 2u);
    engine->WindowAt(1)->Compose();
    // The same click at (190, 125) gives 0 while page 0 answers and 6001 once page 5 does. The
    // hint buffer may be null.
    EXPECT_EQ(engine->MouseEvent(w.Get(), 190, 125, 1, static_cast<char*>(nullptr)), 0);
    // One call removes one binding, the first, so the count drops from 2 to 1 and not to 0.
    engine->DetachWindow(w.Get());
    ASSERT_EQ(engine->WindowCount(), 1u);
    EXPECT_EQ(engine->MouseEvent(w.Get(), 190, 125, 1, static_cast<char*>(nullptr)), 6001);
    // The canvas outlives the page that made it.
    EXPECT_NE(engine->GetCanvasDC(), nullptr);
    // Painting must still work through the remaining page after the first one is gone.
    engine->PaintWindow(w.Get());
}

TEST(Engine, ResizeWindowGivesARoundedRegion) {
    auto engine = ShippedEngine();
    TestWindow w;
    SetWindowPos(w.Get(), nullptr, 0, 0, 511, 401, SWP_NOZORDER);
    // The second call finds a region already in place and must give the same shape again.
    for (int i = 0; i < 2; ++i) {
        engine->ResizeWindow(w.Get());
        // GetWindowRgn copies into a region that already exists, so an empty one is made to
        // receive it.
        kit::Region got(CreateRectRgn(0, 0, 0, 0));
        ASSERT_NE(GetWindowRgn(w.Get(), got.Get()), ERROR);
        kit::Region expected(CreateRoundRectRgn(0, 0, 511, 401, 5, 5));
        RECT a{}, b{};
        // The bounding boxes are compared first. They cannot show how the corners are cut, which
        // is why the corner pixels are then checked one by one.
        GetRgnBox(got.Get(), &a);
        GetRgnBox(expected.Get(), &b);
        EXPECT_TRUE(EqualRect(&a, &b)) << "call " << i;
        // Every pixel of the four 6 x 6 corners is in both regions or in neither.
        int differ = 0, outside = 0;
        // Each (x, y) of the top-left corner is mirrored to the other three, with 510 and 400 as
        // the last column and row of 511 x 401.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                for (const POINT p : {POINT{x, y}, POINT{510 - x, y}, POINT{x, 400 - y}, POINT{510 - x, 400 - y}}) {
                    differ += PtInRegion(got.Get(), p.x, p.y) != PtInRegion(expected.Get(), p.x, p.y);
                    outside += !PtInRegion(got.Get(), p.x, p.y);
                }
        EXPECT_EQ(differ, 0) << "call " << i;
        // More than four pixels outside means that the corners lose more than one pixel each on
        // average, so a plain rectangle cannot pass.
        EXPECT_GT(outside, 4);
        EXPECT_FALSE(PtInRegion(got.Get(), 0, 0));
        EXPECT_TRUE(PtInRegion(got.Get(), 2, 2));
        EXPECT_TRUE(PtInRegion(got.Get(), 255, 200));
        EXPECT_FALSE(PtInRegion(got.Get(), 510, 400));
    }
}

TEST(Engine, ExportedMouseEventCopiesAtMostOneHundredHintBytes) {
    // This is longer than the limit on purpose, and the second button's short hint shows that a
    // copy below the limit comes out whole.
    const std::string longHint(150, 'h');
    const std::string layout = "<w><P pos=\"0,0\" size=\"200,100\"><SystemButton pos=\"10,10\" size=\"20,20\" id=\"7\" Hint=\"" +
                               longHint + "\"/><SystemButton pos=\"40,10\" size=\"20,20\" id=\"8\" Hint=\"short\"/></P></w>";
    auto engine = EngineFrom(layout, kRegistry);
    TestWindow w;
    engine->AttachPage(w.Get(), 0);
    // The calls go through the interface type, the way a user of the library makes them.
    DllApp* app = engine.get();
    char buffer[200];
    // The filler makes the end of the copy visible: 99 characters and the closing zero take
    // indices 0 to 99, so index 100 must still hold an X.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(app->MouseEvent(w.Get(), 15, 15, 0, buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 99u);
    EXPECT_EQ(buffer[100], 'X');
    // The point (45, 15) lies in the second button, which starts at x = 40. The shorter hint must
    // end with its own zero, or the tail of the long one would follow it.
    EXPECT_EQ(app->MouseEvent(w.Get(), 45, 15, 0, buffer), 0);
    EXPECT_STREQ(buffer, "short");
    // With 1 as the event the button's id comes back; with 0, as above, the hint is filled in and
    // the result is 0.
    EXPECT_EQ(app->MouseEvent(w.Get(), 45, 15, 1, buffer), 8);
}

TEST(Engine, TickAnimationsVisitsEveryPageBoundToTheWindow) {
    auto engine = ShippedEngine();
    TestWindow w;
    // Windows gathers no update area for a hidden window, so it has to be shown; SW_SHOWNA does
    // that without activating it.
    ShowWindow(w.Get(), SW_SHOWNA);
    engine->AttachPage(w.Get(), 0);
    engine->AttachPage(w.Get(), 1);
    // The page is composed before its hit list is read, so that its controls are in place when the
    // first one is taken.
    engine->WindowAt(1)->Compose();
    skin::BaseControl* minimise = engine->WindowAt(1)->HitList().front();
    minimise->SetState(skin::Hover);
    // What is waiting to be painted is cleared, so the update area found below can only come from
    // the tick.
    ValidateRect(w.Get(), nullptr);
    engine->TickAnimations(w.Get());
    RECT update{};
    // Page 1 is the second binding of this window, so a tick that stopped at the first would ask
    // for nothing. The area is just 31 pixels wide, the button and not the page.
    ASSERT_TRUE(GetUpdateRect(w.Get(), &update, FALSE));
    EXPECT_EQ(update.left, 443);
    EXPECT_EQ(update.right, 474);
    // Once the final hover frame is shown, ticks ask for nothing more.
    for (int i = 0; i < 10; ++i) engine->WindowAt(1)->Compose();
    ValidateRect(w.Get(), nullptr);
    engine->TickAnimations(w.Get());
    EXPECT_FALSE(GetUpdateRect(w.Get(), &update, FALSE));
}

// How long this takes is measured by bench/paint (skin_paint_bench).
TEST(Engine, BindsAllSixPagesAsTheInstallerArrangesThem) {
    const std::string layout = Resource(IDR_SKIN_LAYOUT, "xml"), registry = Resource(IDR_IMAGE_REGISTRY, "xml");
    // Pages 1 to 4 live in children of the main window, the question box alone.
    TestWindow main, box;
    // The array is filled from temporaries that are built directly in place, so no window object
    // is copied or moved. The main window is declared earlier and so is destroyed after its
    // children.
    TestWindow hosts[4] = {TestWindow(main.Get()), TestWindow(main.Get()), TestWindow(main.Get()),
                           TestWindow(main.Get())};
    // The position in this array is the page number: the main window takes page 0 and the question
    // box page 5.
    const HWND windows[6] = {main.Get(), hosts[0].Get(), hosts[1].Get(), hosts[2].Get(), hosts[3].Get(), box.Get()};
    DllApp* app = getPointer(layout.data(), static_cast<unsigned long>(layout.size()), registry.data(),
                             static_cast<unsigned long>(registry.size()));
    ASSERT_NE(app, nullptr);
    // The exported interface has no search by window, so the test goes down to the engine type to
    // look at the pages.
    auto* engine = static_cast<skin::SkinEngine*>(app);
    for (int i = 0; i < 6; ++i) {
        app->AttachPage(windows[i], i);
        skin::mainWindow* page = engine->FindWindow(windows[i]);
        ASSERT_NE(page, nullptr) << i;
        // Each page is composed right after it is bound, while earlier pages stay bound, so a page
        // of another size must not get their width.
        EXPECT_EQ(page->Compose().Width(), i == 5 ? 340 : 511) << i;
    }
    // Neither the engine nor its pages may be used after this, so it comes last.
    app->Release();
}

}  // namespace
