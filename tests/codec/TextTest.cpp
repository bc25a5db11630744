// The one place where text changes encoding: UTF-8 inside, UTF-16 at
// Windows' wide functions, GBK as the resources store it. Natively and under
// Wine the same answers, whatever code page the machine runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Text.h"

namespace {

using namespace framework;

TEST(Text, Utf8AndUtf16RoundTripEveryPlane) {
    const struct {
        const char* what;
        std::string utf8;
        size_t units;
    } cases[] = {
        {.what = "ASCII", .utf8 = "C:\\Program Files", .units = 16},
        {.what = "Chinese", .utf8 = "启动Kelvo", .units = 7},
        {.what = "Korean and Thai", .utf8 = "한국어 ภาษา", .units = 8},
        {.what = "an emoji, two units", .utf8 = "\U0001F600", .units = 2},
        {.what = "empty", .utf8 = "", .units = 0},
    };
    for (const auto& c : cases) {
        const std::wstring wide = Wide(c.utf8);
        EXPECT_EQ(Utf8(wide), c.utf8) << c.what;
        EXPECT_EQ(Utf16Length(c.utf8), c.units) << c.what;
        EXPECT_EQ(Utf8FromUtf16Le(Utf16LeBytes(c.utf8)), c.utf8) << c.what;
        EXPECT_EQ(Utf16LeBytes(c.utf8).size(), 2 * c.units + 2) << c.what << ": the zero is stored too";
    }
    EXPECT_EQ(Wide("\U0001F600"), std::wstring({static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}));
}

TEST(Text, IllFormedInputBecomesReplacementsNotOtherCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string utf8, expected;
    } cases[] = {
        {.what = "a lone continuation byte", .utf8 = "a\x80" "b", .expected = "a" + replacement + "b"},
        {.what = "a cut sequence", .utf8 = "a\xE4\xB8", .expected = "a" + replacement},
        {.what = "an overlong slash", .utf8 = "\xC0\xAF", .expected = replacement},
        {.what = "an encoded surrogate", .utf8 = "\xED\xA0\x80", .expected = replacement},
        {.what = "beyond U+10FFFF", .utf8 = "\xF4\x90\x80\x80", .expected = replacement},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(Wide(c.utf8)), c.expected) << c.what;
    EXPECT_EQ(Utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), replacement) << "a lone half";
}

TEST(Text, GbkIsDecodedAsGbkWhateverTheCodePage) {
    EXPECT_EQ(Utf8FromGbk("\xca\xfd\xbe\xdd"), "数据");
    EXPECT_EQ(Utf8FromGbk("\xc6\xf4\xb6\xaf" "Kelvo.lnk"), "启动Kelvo.lnk");
    EXPECT_EQ(Utf8(WideFromGbk("\xca\xfd\xbe\xdd")), "数据");
    EXPECT_EQ(GbkFromUtf8("数据"), "\xca\xfd\xbe\xdd");
    EXPECT_EQ(Utf8FromGbk(""), "");
    EXPECT_EQ(GbkFromUtf8("Kelvo"), "Kelvo");
}

TEST(Text, StoredNamesBecomeGbkExactlyOrNotAtAll) {
    struct Case {
        const char* what;
        std::string utf8;
        std::optional<std::string> gbk;
    } cases[] = {
        {"Chinese and ASCII", "\\Obelin\\数据.dat", std::string("\\Obelin\\\xca\xfd\xbe\xdd.dat")},
        {"nothing", "", std::string()},
        {"a middle dot GBK has", "a·b", std::string("a\xa1\xa4" "b")},
        {"an emoji", "a\xF0\x9F\x98\x80", std::nullopt},
        {"Thai", "\xE0\xB8\x81.txt", std::nullopt},
        {"the replacement character itself", "\xEF\xBF\xBD", std::nullopt},
        {"a lone continuation byte", "a\x80", std::nullopt},
        {"a cut sequence", "a\xE6\x95", std::nullopt},
        {"an encoded surrogate", "\xED\xA0\x80", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GbkFromUtf8Exactly(c.utf8), c.gbk) << c.what;
}

// Windows takes two names as one when they upper-case alike: every script's
// cases, not ASCII's alone; characters without case stay as they are.
TEST(Text, NamesUpperCaseAsWindowsComparesThem) {
    const struct {
        const char* what;
        std::string name, upper;
    } cases[] = {
        {"ASCII", "Tarnix.exe", "TARNIX.EXE"},
        {"Cyrillic", "\xD1\x8F.txt", "\xD0\xAF.TXT"},              // я -> Я
        {"Greek", "\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"},      // αβ -> ΑΒ
        {"Latin with accents", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été -> ÉTÉ
        {"full-width Latin", "\xEF\xBD\x81", "\xEF\xBC\xA1"},    // ａ -> Ａ
        {"Chinese has no case", "\xE6\x95\xB0\xE6\x8D\xAE", "\xE6\x95\xB0\xE6\x8D\xAE"},
        {"digits and signs", "a-1_#.b", "A-1_#.B"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UpperForNames(c.name), c.upper) << c.what;
}

TEST(Text, RegistryTextEndsAtItsFirstZero) {
    const std::string bytes = std::string("C\0:\0\0\0x\0", 8);
    EXPECT_EQ(Utf8FromUtf16Le(bytes), "C:");
    EXPECT_EQ(Utf8FromUtf16Le(std::string("C\0:", 3)), "C") << "an odd byte at the end is not half a letter";
}

}  // namespace
