// A layout of the tests' own with bars, bar buttons, a drop-down, a body and
// every list the loader fills; the bar rules proved on pixels.
#include <gtest/gtest.h>

#include "Button.h"
#include "PngCodec.h"
#include "SkinTestSupport.h"
#include "SystemButton.h"
#include "TextAndImage.h"
#include "ToolBar.h"

namespace {

using namespace skin_test;

// Runs the skin engine on a small layout and registry and checks the control lists, the button
// flow, the blended bands, mouse handling and the shared canvas. The fixture writes its pictures
// to disk, builds an engine from both texts, attaches page 0 to a test window and keeps that page
// for the test body. The drawing tests send events or change engine state, call Compose and
// compare single pixels with values worked out from the layout's numbers. The last test needs no
// engine and draws a picture file through createImage.
const char kLayout[] = R"(<?xml version="1.0" encoding="gb2312"?>
<w src="IDB_GBK">
<P pos="0,0" size="511,401" style="1">
  <Title pos="0,30" size="0,20"/>
  <ToolBar id="10" pos="10,60" size="100,20" alpha1="0" alpha2="255" step="1" maskColor="0x0000FF"
           leftDis="4" topDis="0" midDis="2" IsMove="1" Tstyle="1" IsChangeColor="1" Color1="0x00FF00" Color2="0xFF0000">
    <Button pos="0,0" size="20,20" id="101" src="ICON" Hint="first"/>
    <Button pos="0,0" size="20,20" id="102" src="ICON">
      <ToolBar id="11" pos="0,200" size="100,30" alpha1="128" alpha2="128" maskColor="0x00FF00"/>
    </Button>
    <Button pos="0,0" size="20,20" id="103" src="NONE"/>
  </ToolBar>
  <FootBar pos="0,-40" size="0,30" alpha1="100" alpha2="110" step="1" BBISrc1="BACK" BBISrc2="BACK" ButtonBKImage="1">
    <Button pos="5,3" size="24,20" id="201" src="ICON"/>
  </FootBar>
  <Button pos="300,300" size="10,10" id="301"/>
  <Body pos="20,100" size="300,200" id="5"/>
  <Image pos="1,1"><Text pos="3,4" text="child"/></Image>
  <Text pos="-10,5" text="first title" Color="FF"/>
  <Text pos="200,5" text="second"/>
  <SystemButton pos="-37,3" size="36,23" id="2002" src="DUP"/>
</P>
</w>)";

// DUP and BACK are registered twice on purpose, to show which entry wins. The ./ picture is
// written beside the executable and the bare names into the current directory. NONE, which button
// 103 asks for, has no entry.
const char kRegistry[] = R"(<r>
  <image id="IDB_GBK" path="149"/>
  <image id="ICON" path="./skintest_icon.png"/>
  <image id="DUP" path="150"/><image id="DUP" path="151"/>
  <image id="BACK" path="skintest_back_first.png"/><image id="BACK" path="skintest_back_last.png"/>
</r>)";

// The result has no trailing backslash, so callers add one before the file name.
std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.rfind('\\'));
}

kit::Picture Solid(int w, int h, uint32_t colour, uint8_t alpha) {
    auto p = kit::Picture::Sized(w, h);
    p.CreateAlphaChannel();
    p.SetAlpha(alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.SetPixelColour(x, y, colour);
    return p;
}

class LoaderBars : public testing::Test {
protected:
    void SetUp() override {
        kit::WritePngFile(ExeFolder() + "\\skintest_icon.png", Solid(12, 12, 0xFFFFFF, 255));
        kit::WritePngFile("skintest_back_first.png", Solid(4, 4, 0x000000, 255));
        kit::WritePngFile("skintest_back_last.png", Solid(6, 6, 0x00FFFF, 255));
        engine = EngineFrom(kLayout, kRegistry);
        // A fatal failure in SetUp skips the test body, so the tests use engine without checking
        // it again.
        ASSERT_NE(engine, nullptr);
        engine->AttachPage(window.Get(), 0);
        page = engine->FindWindow(window.Get());
    }
    void TearDown() override {
        DeleteFileA((ExeFolder() + "\\skintest_icon.png").c_str());
        DeleteFileA("skintest_back_first.png");
        DeleteFileA("skintest_back_last.png");
    }
    skin::BaseControl* Hit(int id) const {
        for (auto* c : page->HitList())
            if (c->Id() == id) return c;
        return nullptr;
    }
    // The cast is unchecked, so id must belong to a Button. It also serves 301, which sits in no
    // bar.
    skin::Button* Bar(int id) const { return static_cast<skin::Button*>(Hit(id)); }
    skin::ToolBar* ToolBarWithId(int id) const {
        // Searches the controls, since bars are not in the hit list. The dynamic_cast passes over
        // a control of another type that has the same id.
        for (auto* c : page->Controls())
            if (c->Id() == id && dynamic_cast<skin::ToolBar*>(c)) return static_cast<skin::ToolBar*>(c);
        return nullptr;
    }

    // Members are destroyed in reverse order, so the engine goes before the window it was attached
    // to.
    TestWindow window;
    EnginePtr engine;
    skin::mainWindow* page = nullptr;
};

TEST_F(LoaderBars, ListsFollowDocumentOrder) {
    std::vector<std::string> types;
    for (auto* c : page->Controls()) types.push_back(c->TypeName() + ":" + std::to_string(c->Id()));
    // Plain buttons are absent here and found in the hit list, while the SystemButton is in both.
    // The Body has no type name, hence ":5". The unknown Image yields no control, but its Text
    // child still does.
    const std::vector<std::string> expected = {"Title:0", "ToolBar:10", "ToolBar:11", "FootBar:0", ":5",
                                               "TitleText:0", "TitleText:0", "TitleText:0", "SystemButton:2002"};
    EXPECT_EQ(types, expected);
    std::vector<int> hits, bars;
    for (auto* c : page->HitList()) hits.push_back(c->Id());
    for (auto* b : page->BarButtons()) bars.push_back(b->Id());
    // 301 and 2002 react to the mouse without belonging to a bar, so they are missing from the
    // second list.
    EXPECT_EQ(hits, (std::vector<int>{101, 102, 103, 201, 301, 2002}));
    EXPECT_EQ(bars, (std::vector<int>{101, 102, 103, 201}));
    ASSERT_EQ(page->ToolBars().size(), 2u);  // a FootBar is not a tool bar
    EXPECT_EQ(page->BarCapacity(), 8);
    EXPECT_EQ(Bar(301)->Parent(), nullptr);
    // A ToolBar nested in a Button becomes that button's drop-down and starts hidden.
    EXPECT_EQ(Bar(102)->DropBar(), ToolBarWithId(11));
    EXPECT_TRUE(ToolBarWithId(11)->Hidden());
    EXPECT_FALSE(ToolBarWithId(10)->Hidden());
    // The Text under the unknown Image element has no parent control.
    EXPECT_EQ(page->Controls()[5]->Parent(), nullptr);
    EXPECT_EQ(page->Style(), 1);
}

TEST_F(LoaderBars, DuplicateIdsTakeTheFirstExceptForBarBackgrounds) {
    auto* close = static_cast<skin::SystemButton*>(Hit(2002));
    EXPECT_EQ(close->Animation().FrameCount(), 3);  // 150, not the 12-frame 151
    // Index 3 is the FootBar in the order that the list test above pins down; the cast relies on
    // it.
    auto* foot = static_cast<skin::ToolBar*>(page->Controls()[3]);
    EXPECT_EQ(foot->HoverBack().Width(), 6);  // the last "BACK"
    EXPECT_EQ(foot->PressedBack().Width(), 6);
}

TEST_F(LoaderBars, BarButtonsArePlacedInTheFlow) {
    struct Case { int id; int x; int y; };
    // Bar 10 starts at x 10 and leftDis adds 4, giving 14. Each button then takes its width of 20
    // plus midDis 2: 36, 58, and 80 for the next free place. Button 201 adds its own offset to the
    // foot bar: 0 + 5 and -40 + 3.
    const Case placed[] = {{101, 14, 60}, {102, 36, 60}, {103, 58, 60}, {201, 5, -37}};
    for (const auto& c : placed) {
        EXPECT_EQ(Bar(c.id)->DrawX(), c.x) << c.id;
        EXPECT_EQ(Bar(c.id)->DrawY(), c.y) << c.id;
    }
    EXPECT_EQ(ToolBarWithId(10)->Flow().nextX, 80);
    page->Compose();
    // The page is 401 high, so y -37 becomes 364, and the button's height of 20 ends it at 384.
    EXPECT_EQ(Bar(201)->HitRect(), (skin::Rect{5, 364, 29, 384}));  // bottom-relative y resolved
    EXPECT_EQ(Bar(301)->HitRect(), (skin::Rect{300, 300, 310, 310}));
    EXPECT_EQ(engine->MouseEvent(window.Get(), 305, 305, 1, static_cast<char*>(nullptr)), 301);
}

TEST_F(LoaderBars, BandsBlendTheBackgroundOverTheMaskInStrips) {
    const auto& s = page->Compose();
    int checked = 0;
    // The bar buttons end at x 78, so these columns show the bare band. It runs on across the page
    // although bar 10 is only 100 wide.
    for (int x = 100; x < 500; x += 37) {
        // Title: alpha 255, exactly the background.
        for (int y = 30; y < 50; y += 3) {
            EXPECT_TRUE(Near(Pixel(s, x, y), CanvasPixel(x, y), 1)) << "title " << x << "," << y;
            ++checked;
        }
        // Tool bar 10: 0 to 255 in 20 rows, increment 12 per one-pixel strip.
        for (int r = 0; r < 20; ++r) {
            // 255 over 20 rows is 12 in whole numbers, so row 10 has alpha 120 and the last row
            // 228, short of alpha2. Alpha weighs the background, and the rest is the mask colour.
            const Rgb expected = Blend(CanvasPixel(x, 60 + r), FromColorRef(0x0000FF), 12 * r);
            EXPECT_TRUE(Near(Pixel(s, x, 60 + r), expected, 2)) << "bar " << x << "," << r;
            ++checked;
        }
        // Foot bar: 100 to 110 in 30 rows: steps of three rows.
        for (int r = 0; r < 30; ++r) {
            // The foot bar starts at 401 - 40 = 361. It names no maskColor, so it blends over the
            // default black. Rows 0 to 2 have alpha 100 and row 29 has 109.
            const Rgb expected = Blend(CanvasPixel(x, 361 + r), Rgb{0, 0, 0}, 100 + r / 3);
            EXPECT_TRUE(Near(Pixel(s, x, 361 + r), expected, 2)) << "foot " << x << "," << r;
        }
    }
    // Guards against loops that never ran: 11 columns of 7 title rows and 20 bar rows make 297
    // checks.
    EXPECT_GT(checked, 200);
    // The band ends three pixels before the right edge.
    EXPECT_TRUE(Near(Pixel(s, 507, 70), Blend(CanvasPixel(507, 70), FromColorRef(0x0000FF), 12 * 10), 2));
    EXPECT_FALSE(Near(Pixel(s, 508, 70), Blend(CanvasPixel(508, 70), FromColorRef(0x0000FF), 12 * 10), 2));
}

TEST_F(LoaderBars, ButtonLooksDropDownAndTabStyle) {
    page->Compose();
    const HWND w = window.Get();
    // The sample lies inside the button but outside its icon, so it shows the hover or pressed
    // background. Both lambdas compose afresh, so they see the effect of the latest mouse event.
    auto corner = [&](int id) { return Pixel(page->Compose(), Bar(id)->DrawX() + 1, 61); };
    auto centre = [&](int id) { return Pixel(page->Compose(), Bar(id)->DrawX() + 10, 70); };
    const Rgb plain = corner(101);
    EXPECT_EQ(centre(101), (Rgb{255, 255, 255}));  // the white icon
    engine->MouseEvent(w, 15, 65, 0, static_cast<char*>(nullptr));
    EXPECT_TRUE(Near(corner(101), Over(kit::Bgra{0, 255, 0, 50}, plain), 2));
    engine->MouseEvent(w, 15, 65, 1, static_cast<char*>(nullptr));
    // The layout's colours have red in the low byte, so Color2 0xFF0000 is blue, the first field
    // of Bgra.
    EXPECT_TRUE(Near(corner(101), Over(kit::Bgra{255, 0, 0, 180}, plain), 2));
    // IsMove: the pressed icon moves one pixel right and down.
    EXPECT_EQ(Pixel(page->Compose(), 14 + 4 + 12, 60 + 4 + 12), (Rgb{255, 255, 255}));
    // A 12-pixel icon centred in a 20-pixel button covers x 18 to 29. Moved by one it covers 19 to
    // 30, so column 30 turns white and column 18 goes back to the background.
    EXPECT_NE(Pixel(page->Compose(), 14 + 4, 60 + 4), (Rgb{255, 255, 255}));

    // Hovering 102 opens its drop-down bar on the next paint.
    engine->MouseEvent(w, 40, 65, 0, static_cast<char*>(nullptr));
    // The mouse event alone is not enough: the drop-down opens, and later closes, when the page is
    // composed.
    page->Compose();
    EXPECT_FALSE(ToolBarWithId(11)->Hidden());
    // Both alphas of bar 11 are 128, so the blend is the same in each of its rows.
    EXPECT_TRUE(Near(Pixel(page->Compose(), 250, 210), Blend(CanvasPixel(250, 210), Rgb{0, 255, 0}, 128), 2));
    engine->MouseEvent(w, 40, 65, 1, static_cast<char*>(nullptr));
    page->Compose();
    engine->MouseEvent(w, 0, 0, 0, static_cast<char*>(nullptr));
    page->Compose();  // the cursor is not over the drop-down bar: it closes
    EXPECT_TRUE(ToolBarWithId(11)->Hidden());

    // Tab style: the last pressed button keeps the pressed background.
    EXPECT_TRUE(Bar(102)->Selected());
    EXPECT_FALSE(Bar(101)->Selected());
    // The sample taken at button 101 serves for 102 as well: in row 61 the background has an alpha
    // of only 12, so the mask colour dominates both places.
    EXPECT_TRUE(Near(corner(102), Over(kit::Bgra{255, 0, 0, 180}, plain), 2));
    // 101 was pressed earlier, but pressing 102 took the selection away from it.
    EXPECT_TRUE(Near(corner(101), plain, 1));
}

TEST_F(LoaderBars, BodyTitleTextAndArrangement) {
    EXPECT_EQ(engine->GetBodyX(0), 20);
    EXPECT_EQ(engine->GetBodyY(0), 100);
    EXPECT_EQ(engine->GetBodyWidth(0), 300);
    EXPECT_EQ(engine->GetBodyHeight(0), 200);
    // The layout has one page, so page 1 has no body and reads as 0.
    EXPECT_EQ(engine->GetBodyX(1), 0);

    // The first Text of the page is the one under the unknown element.
    engine->SetTitleText(window.Get(), "new title");
    EXPECT_EQ(static_cast<skin::MyText*>(page->Controls()[5])->Text(), "new title");
    EXPECT_EQ(static_cast<skin::MyText*>(page->Controls()[6])->Text(), "first title");

    // Fewer buttons than the capacity: all go to the first bar, not added.
    const int order[] = {3, 2, 1, 0, 99, -1};
    EXPECT_FALSE(engine->ArrangeBarButtons(order, 6));
    struct Case { int id; int x; };
    // The flow starts again at 14. Button 201 adds its own x of 5 and lands at 19, its width of 24
    // plus the gap of 2 leads to 45, and the 20-wide buttons follow at 67 and 89.
    const Case placed[] = {{201, 19}, {103, 45}, {102, 67}, {101, 89}};
    for (const auto& c : placed) {
        EXPECT_EQ(Bar(c.id)->DrawX(), c.x) << c.id;
        EXPECT_EQ(Bar(c.id)->Parent(), ToolBarWithId(10)) << c.id;
    }
    EXPECT_EQ(Bar(201)->DrawY(), 63);
    // The buttons get bar 10 as their parent, yet its item list stays empty.
    EXPECT_TRUE(ToolBarWithId(10)->Items().empty());
    // Entries outside the bar button list are skipped.
    const int partial[] = {99, -1, 0, 1};
    EXPECT_FALSE(engine->ArrangeBarButtons(partial, 4));
    EXPECT_EQ(Bar(101)->DrawX(), 14);
    EXPECT_EQ(Bar(102)->DrawX(), 36);
    // 201 is not named in the second order, so it keeps the place the first one gave it.
    EXPECT_EQ(Bar(201)->DrawX(), 19);
}

kit::Picture TwoHalves(int w, int h) {
    auto p = kit::Picture::Sized(w, h);
    // Colours have red in the low byte, so the left half is red and the right half blue.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.SetPixelColour(x, y, x < w / 2 ? 0x0000FF : 0xFF0000);
    return p;
}

TEST_F(LoaderBars, ShowPictureScalesIntoTheFitBoxAndCentres) {
    kit::WritePngFile("skintest_wide.png", TwoHalves(2000, 700));
    RECT desk{};
    GetWindowRect(GetDesktopWindow(), &desk);
    // The fit box follows the desktop of the machine running the test, so the expected size and
    // position are computed rather than written down as numbers.
    const skin::Size fit{static_cast<unsigned>(desk.right - 100), static_cast<unsigned>(desk.bottom - 100)};
    const skin::Size drawn = skin::FitPicture(2000, 700, fit);
    const skin::Point centre = skin::CentrePicture(2000, 700, fit, {static_cast<unsigned>(desk.right), static_cast<unsigned>(desk.bottom)});
    engine->ShowPicture("skintest_wide.png", 3, 4);
    EXPECT_EQ(engine->PicturePosition().x, centre.x);
    EXPECT_EQ(engine->PicturePosition().y, centre.y);
    EXPECT_EQ(engine->Shared().fitBox, fit);
    // Drawn at (3, 4) scaled: red left half, blue right half, then the colour.
    EXPECT_EQ(engine->GetBackgroundColour(), RGB(127, 0, 127));
    SetWindowPos(window.Get(), nullptr, 0, 0, static_cast<int>(drawn.width) + 20, static_cast<int>(drawn.height) + 20,
                 SWP_NOZORDER | SWP_NOMOVE);
    page->Controls();
    engine->DetachWindow(window.Get());  // keep only the canvas
    const int half = static_cast<int>(drawn.width) / 2;
    kit::Surface probe = kit::Surface::Dib(4, 1);
    auto canvasAt = [&](int x, int y) {
        // Pixel reads from a Surface, so each canvas pixel is first copied into the small probe.
        BitBlt(probe.Dc(), 0, 0, 1, 1, engine->GetCanvasDC(), x, y, SRCCOPY);
        return Pixel(probe, 0, 0);
    };
    EXPECT_EQ(canvasAt(3, 4), (Rgb{255, 0, 0}));
    // Two pixels either side of the seam keep clear of any mixing that scaling causes there.
    EXPECT_EQ(canvasAt(3 + half - 2, 4 + 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(canvasAt(3 + half + 2, 4 + 10), (Rgb{0, 0, 255}));
    EXPECT_EQ(canvasAt(3 + static_cast<int>(drawn.width) - 1, 4 + static_cast<int>(drawn.height) - 1), (Rgb{0, 0, 255}));
    // The first column past the picture, and below it the first row, must already show the average
    // colour.
    EXPECT_EQ(canvasAt(3 + static_cast<int>(drawn.width), 4), (Rgb{127, 0, 127}));
    EXPECT_EQ(canvasAt(3, 4 + static_cast<int>(drawn.height)), (Rgb{127, 0, 127}));
    DeleteFileA("skintest_wide.png");
}

TEST_F(LoaderBars, ScrollOffsetFillAndCommit) {
    // Read before scrolling: with the offset (10, 20), window pixel (100, 100) shows canvas pixel
    // (110, 120).
    const Rgb at = CanvasPixel(110, 120);
    engine->SetScrollOffset(10, 20);
    EXPECT_EQ(Pixel(page->Compose(), 100, 100), at);  // every window reads the canvas at the offset
    engine->CommitScroll();
    EXPECT_EQ(engine->GetCommittedScrollX(), 10);
    EXPECT_EQ(engine->GetCommittedScrollY(), 20);
    EXPECT_EQ(engine->Shared().scroll, (skin::Point{0, 0}));
    // Committing sets the live offset back to zero, but the view must not jump.
    EXPECT_EQ(Pixel(page->Compose(), 100, 100), at);
    engine->FillCanvas(RGB(1, 2, 3));
    EXPECT_EQ(Pixel(page->Compose(), 250, 150), (Rgb{1, 2, 3}));
    // Filling the canvas leaves the stored background colour as it was.
    EXPECT_NE(engine->GetBackgroundColour(), RGB(1, 2, 3));
}

TEST(ZyCImage, DrawsAPictureFileOrReportsZero) {
    kit::WritePngFile("skintest_zy.png", TwoHalves(4, 2));
    struct Case { const char* path; int w, h; bool nullDc; const char* result; };
    // A size of -1 means the picture's own 4 by 2. A zero width, a null DC or a missing file makes
    // Draw report "0".
    const Case cases[] = {
        {.path = "skintest_zy.png", .w = -1, .h = -1, .nullDc = false, .result = "1"},
        {.path = "skintest_zy.png", .w = 8, .h = 4, .nullDc = false, .result = "1"},
        {.path = "skintest_zy.png", .w = 0, .h = 4, .nullDc = false, .result = "0"},
        {.path = "skintest_zy.png", .w = 4, .h = 4, .nullDc = true, .result = "0"},
        {.path = "no-such-file.png", .w = -1, .h = -1, .nullDc = false, .result = "0"},
        {.path = "", .w = -1, .h = -1, .nullDc = false, .result = "0"},
    };
    for (const auto& c : cases) {
        ZyCImage* image = createImage(c.path);
        // A file that cannot be loaded still gives an object; the failure shows only in the result
        // of Draw.
        ASSERT_NE(image, nullptr);
        kit::Surface s = kit::Surface::Dib(20, 10);
        // A white ground makes it visible where Draw left the surface alone.
        PatBlt(s.Dc(), 0, 0, 20, 10, WHITENESS);
        EXPECT_STREQ(image->Draw(c.nullDc ? nullptr : s.Dc(), 2, 1, c.w, c.h), c.result) << c.path << " " << c.w;
        if (std::string(c.result) == "1") {
            const int w = c.w < 0 ? 4 : c.w, h = c.h < 0 ? 2 : c.h;
            EXPECT_EQ(Pixel(s, 2, 1), (Rgb{255, 0, 0}));
            EXPECT_EQ(Pixel(s, 2 + w / 2 - 1, 1 + h - 1), (Rgb{255, 0, 0}));
            // With w = 8 the left half ends at x 5, blue starts at 6, and x 10 is the first column
            // outside.
            EXPECT_EQ(Pixel(s, 2 + w / 2, 1), (Rgb{0, 0, 255}));
            EXPECT_EQ(Pixel(s, 2 + w, 1), (Rgb{255, 255, 255}));
            EXPECT_EQ(Pixel(s, 2, 1 + h), (Rgb{255, 255, 255}));
        } else {
            EXPECT_EQ(Pixel(s, 2, 1), (Rgb{255, 255, 255}));
        }
        image->Release();
    }
    DeleteFileA("skintest_zy.png");
}

}  // namespace
