// The builder's UTF-8 <-> UTF-16 conversion: whole units, the framework's policy.
#include "Utf16.h"

#include <gtest/gtest.h>

namespace {

using builder::Utf16FromUtf8;
using builder::Utf8FromUtf16;

TEST(Utf16Test, WellFormedTextRoundTrips) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {.utf8 = "", .utf16 = u""},
        {.utf8 = "Kelvo", .utf16 = u"Kelvo"},
        {.utf8 = "\xC3\xA9", .utf16 = u"\u00E9"},  // two bytes
        {.utf8 = "安装", .utf16 = u"\u5B89\u88C5"},  // three bytes
        {.utf8 = "\xF0\x9F\x98\x80", .utf16 = u"\xD83D\xDE00"},  // a surrogate pair
        {.utf8 = "\xEF\xBF\xBF", .utf16 = u"\uFFFF"},
        {.utf8 = std::string("a\0b", 3), .utf16 = std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16Test, IllFormedInputBecomesOneReplacementASequence) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {.utf8 = "\xFF", .utf16 = u"\uFFFD"},
        {.utf8 = "a\xC3", .utf16 = u"a\uFFFD"},  // cut short
        {.utf8 = "\xC0\xAF", .utf16 = u"\uFFFD"},  // overlong '/'
        {.utf8 = "\xED\xA0\x80", .utf16 = u"\uFFFD"},  // an encoded surrogate
        {.utf8 = "\xF4\x90\x80\x80", .utf16 = u"\uFFFD"},  // past U+10FFFF
        {.utf8 = "\xE5\xAE" "b", .utf16 = u"\uFFFDb"},  // the next character survives
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf8FromUtf16(u"\xD800x"), "\xEF\xBF\xBDx") << "a lone high surrogate";
    EXPECT_EQ(Utf8FromUtf16(u"\xDC00"), "\xEF\xBF\xBD") << "a lone low surrogate";
}

}  // namespace
