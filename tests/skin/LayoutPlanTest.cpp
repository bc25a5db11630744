// The loader's reading of a page: every element, forms and defaults, names
// compared exactly, parents as the document nests them.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include "LayoutPlan.h"

namespace {

using skin::ElementKind;

// Parses short page documents from string literals and checks what skin::ReadPagePlan makes of
// them: the page's own attributes, a flat list of elements and the converted attributes of each.
// Plan is the way in for the tests that need a document. It reports a parse error without stopping
// the test, then hands over the root element, so a literal must have one. The plan is returned by
// value and read after the TiXmlDocument has been destroyed, so nothing in it may point into the
// document.
skin::PagePlan Plan(const char* xml) {
    TiXmlDocument doc;
    doc.Parse(xml);
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    return skin::ReadPagePlan(*doc.FirstChildElement());
}

TEST(LayoutPlan, ElementNamesAreExactAndCaseSensitive) {
    struct Case { const char* name; ElementKind kind; };
    // Near misses matter most here: lower-case image is the known name and Image is not, while
    // Text needs its capital. A name that matches nothing must give Other.
    const Case cases[] = {
        {"SystemButton", ElementKind::SystemButton}, {"image", ElementKind::Image},
        {"Image", ElementKind::Other},               {"Text", ElementKind::Text},
        {"text", ElementKind::Other},                {"Title", ElementKind::Title},
        {"ToolBar", ElementKind::ToolBar},           {"Toolbar", ElementKind::Other},
        {"FootBar", ElementKind::FootBar},           {"Button", ElementKind::Button},
        {"Body", ElementKind::Body},                 {"systembutton", ElementKind::Other},
        {"", ElementKind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::KindOfElement(c.name), c.kind) << c.name;
}

TEST(LayoutPlan, PageAttributesAndDocumentOrderWithParents) {
    // The comment and the loose text between the elements must leave no row behind, or the parent
    // indexes of the later elements would shift.
    const auto plan = Plan(
        "<Page pos='100,100' size='511,401' style='5'>"
        "  <SystemButton pos='-68,3' size='31,23' id='2001' src='A'/>"
        "  <!-- a comment -->text"
        "  <Image pos='1,2'><Text pos='3,4' text='t'/></Image>"
        "  <ToolBar pos='0,30'><Button pos='0,0' size='20,20' id='7'/><Button/><Button/><Button/></ToolBar>"
        "</Page>");
    EXPECT_EQ(plan.pos, (skin::IntPair{100, 100}));
    EXPECT_EQ(plan.size, (skin::IntPair{511, 401}));
    EXPECT_EQ(plan.style, 5);
    struct Row { const char* name; ElementKind kind; int parent; const char* parentName; };
    // The parent is an index into this same flat list, and -1 marks a direct child of the page.
    // The unknown Image keeps its row, so its Text at index 2 can point to 1, and the buttons
    // point to the ToolBar at 3.
    const Row expected[] = {
        {"SystemButton", ElementKind::SystemButton, -1, ""},
        {"Image", ElementKind::Other, -1, ""},
        {"Text", ElementKind::Text, 1, "Image"},
        {"ToolBar", ElementKind::ToolBar, -1, ""},
        {"Button", ElementKind::Button, 3, "ToolBar"},
        {"Button", ElementKind::Button, 3, "ToolBar"},
        {"Button", ElementKind::Button, 3, "ToolBar"},
        {"Button", ElementKind::Button, 3, "ToolBar"},
    };
    ASSERT_EQ(plan.elements.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = plan.elements[i];
        EXPECT_EQ(e.name, expected[i].name) << i;
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.parent, expected[i].parent) << i;
        EXPECT_EQ(e.parentName, expected[i].parentName) << i;
    }
}

TEST(LayoutPlan, AbsentAttributesTakeTheirDefaults) {
    const auto plan = Plan("<P><Text/></P>");
    const auto& a = plan.elements.at(0).attributes;
    EXPECT_EQ(a.pos, (skin::IntPair{0, 0}));
    EXPECT_EQ(a.size, (skin::IntPair{0, 0}));
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.hint, "");
    EXPECT_EQ(a.colour, 0xFFFFFFu);
    EXPECT_EQ(a.maskColor, 0u);
    EXPECT_EQ(a.step, 1);
    EXPECT_EQ(a.leftDis + a.topDis + a.midDis, 0);
    EXPECT_FALSE(a.isMove || a.isChangeColor || a.buttonBkImage || a.tStyle);
    EXPECT_EQ(a.colour1, 0xFFFFFFu);
    EXPECT_EQ(a.colour2, 0u);
    // An optional keeps a missing attribute apart from one that was given.
    EXPECT_FALSE(a.bbiSrc1.has_value());
    EXPECT_FALSE(a.bbiSrc2.has_value());
    EXPECT_EQ(plan.style, 0);
}

TEST(LayoutPlan, EveryFormIsConverted) {
    const auto plan = Plan(
        "<P><ToolBar pos='-200,7' size='12' id='42' src='S' Hint='h' text='x' fsize='12' Color='FF'"
        " alpha1='10' alpha2='200' maskColor='0x00FF00' step='3' leftDis='4' topDis='5' midDis='6'"
        " IsMove='2' IsChangeColor='-1' ButtonBKImage='1' Tstyle='0' Color1='0x0' Color2='abc'"
        " BBISrc1='H' BBISrc2=''/></P>");
    const auto& a = plan.elements.at(0).attributes;
    EXPECT_EQ(a.pos, (skin::IntPair{-200, 7}));
    // One number alone fills both halves of the pair, so size='12' is 12 by 12.
    EXPECT_EQ(a.size, (skin::IntPair{12, 12}));
    EXPECT_EQ(a.id, 42);
    EXPECT_EQ(a.src, "S");
    EXPECT_EQ(a.hint, "h");
    EXPECT_EQ(a.fsize, 12);
    EXPECT_EQ(a.colour, 0xFFu);
    EXPECT_EQ(a.alpha1, 10);
    EXPECT_EQ(a.alpha2, 200);
    EXPECT_EQ(a.maskColor, 0xFF00u);
    EXPECT_EQ(a.step, 3);
    EXPECT_EQ(a.leftDis, 4);
    EXPECT_EQ(a.topDis, 5);
    EXPECT_EQ(a.midDis, 6);
    // 2 and -1 count as true just as 1 does, and 0 gives false.
    EXPECT_TRUE(a.isMove);
    EXPECT_TRUE(a.isChangeColor);
    EXPECT_TRUE(a.buttonBkImage);
    EXPECT_FALSE(a.tStyle);
    EXPECT_EQ(a.colour1, 0u);
    // Digits without a 0x prefix are read as hexadecimal too: abc is 0xABC, and FF above is 255.
    EXPECT_EQ(a.colour2, 0xABCu);
    EXPECT_EQ(a.bbiSrc1.value_or("?"), "H");
    EXPECT_EQ(a.bbiSrc2.value_or("?"), "");
}

TEST(LayoutPlan, ColourFormsOfTheInstallerText) {
    const auto plan = Plan("<P><Text Color='0x0'/><Text Color='0'/><Text Color='FF'/><Text/></P>");
    const uint32_t expected[] = {0, 0, 0xFF, 0xFFFFFF};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(plan.elements.at(i).attributes.colour, expected[i]) << i;
}

}  // namespace
