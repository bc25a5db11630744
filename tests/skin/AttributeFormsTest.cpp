/*
 * Checks the rules that turn attribute text into numbers, colours, pairs and text with uniform
 * line ends. Each test runs a table of inputs through one function and shares no state with the
 * others, so their order does not matter. Bad text is not an error under these rules: what cannot
 * be read counts as 0, and a null pointer, where it is tried, gives zero or empty text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "AttributeForms.h"

namespace {

using skin::IntPair;

TEST(AttributeForms, IntegerRule) {
    struct Case { const char* text; int expected; };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit, so "+7px" is 7. A number too large for an int stops at the nearest limit and does
    // not wrap.
    const Case cases[] = {
        {.text = "12", .expected = 12},     {.text = "  -68", .expected = -68},
        {.text = "+7px", .expected = 7},    {.text = "x5", .expected = 0},
        {.text = "", .expected = 0},        {.text = "-", .expected = 0},
        {.text = "99999999999", .expected = INT_MAX},
        {.text = "-99999999999", .expected = INT_MIN},
        {.text = nullptr, .expected = 0},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::ParseInt(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(AttributeForms, ColourRuleIsHexadecimalLowByteRed) {
    struct Case { const char* text; uint32_t expected; };
    // The 0x prefix is optional and its case does not matter. Reading stops at the first character
    // that is no hexadecimal digit, and a minus sign wraps in 32 bits, so "-1" sets every bit.
    const Case cases[] = {
        {.text = "0x0", .expected = 0},          {.text = "0", .expected = 0},
        {.text = "FF", .expected = 0xFF},        {.text = "0xFFFFFF", .expected = 0xFFFFFF},
        {.text = " 0X00ff00", .expected = 0xFF00}, {.text = "-1", .expected = 0xFFFFFFFF},
        {.text = "0xg", .expected = 0},          {.text = "1234abcz", .expected = 0x1234ABC},
        {.text = "zz", .expected = 0},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::ParseColour(c.text), c.expected) << c.text;
}

TEST(AttributeForms, PairRule) {
    struct Case { const char* text; IntPair expected; };
    // Without a comma the one number fills both halves: "5" is {5, 5}. With a comma a missing half
    // is 0, so "7," is {7, 0}. Anything after a second comma is ignored.
    const Case cases[] = {
        {.text = "100,100", .expected = {100, 100}}, {.text = "5", .expected = {5, 5}},
        {.text = "-68,3", .expected = {-68, 3}},     {.text = "12", .expected = {12, 12}},
        {.text = "7,", .expected = {7, 0}},          {.text = ",9", .expected = {0, 9}},
        {.text = "1,2,3", .expected = {1, 2}},       {.text = " 4 , 6", .expected = {4, 6}},
        {.text = "", .expected = {0, 0}},            {.text = nullptr, .expected = {0, 0}},
    };
    for (const auto& c : cases) {
        const IntPair got = skin::ParsePairText(c.text);
        EXPECT_EQ(got, c.expected) << (c.text ? c.text : "null") << " gave " << got.first << "," << got.second;
    }
}

TEST(AttributeForms, LineEndsBecomeLf) {
    struct Case { std::string in, out; };
    // A carriage return followed by a line feed is one line end, and either alone is one too. So
    // "\r\r\n\n" holds three: the lone return, the pair, and the lone feed.
    const Case cases[] = {
        {.in = "a\r\nb", .out = "a\nb"}, {.in = "a\rb\r", .out = "a\nb\n"},
        {.in = "\r\r\n\n", .out = "\n\n\n"}, {.in = "plain", .out = "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::NormalizeLineEnds(c.in.data(), c.in.size()), c.out);
    // A null pointer gives empty text even with a length of 4; the length must not lead to a read.
    EXPECT_EQ(skin::NormalizeLineEnds(nullptr, 4), "");
}

}  // namespace
