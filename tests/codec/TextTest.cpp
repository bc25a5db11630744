// The one place where text changes encoding: UTF-8 inside, UTF-16 at
// Windows' wide functions, GBK as the resources store it. Natively and under
// Wine the same answers, whatever code page the machine runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Text.h"
#include "Utf16Cases.h"

namespace {

using namespace framework;

// wchar_t is 32 bits on Linux: one UTF-16 unit each all the same.
std::u16string Units(const std::wstring& wide) {
    std::u16string out;
    for (const wchar_t unit : wide) out += static_cast<char16_t>(unit);
    return out;
}

std::wstring WideOf(const std::u16string& units) {
    std::wstring out;
    for (const char16_t unit : units) out += static_cast<wchar_t>(unit);
    return out;
}

// UTF-16LE as the registry stores it: its zero too.
std::string LeBytes(const std::u16string& units) {
    std::string out;
    for (const char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out.append(2, '\0');
}

TEST(Text, Utf8AndUtf16RoundTripEveryPlane) {
    for (const auto& c : utf16_cases::kWellFormed) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Units(Wide(c.utf8)), c.utf16);
        EXPECT_EQ(Utf8(WideOf(c.utf16)), c.utf8);
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
        EXPECT_EQ(Utf16LeBytes(c.utf8), LeBytes(c.utf16));
        // A registry text read back ends at its first zero.
        EXPECT_EQ(Utf8FromUtf16Le(LeBytes(c.utf16)), c.utf8.substr(0, c.utf8.find('\0')));
    }
}

TEST(Text, IllFormedInputBecomesReplacementsNotOtherCharacters) {
    for (const auto& c : utf16_cases::kIllFormedUtf8) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Units(Wide(c.utf8)), c.utf16);
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
    }
    for (const auto& c : utf16_cases::kIllFormedUtf16) EXPECT_EQ(Utf8(WideOf(c.utf16)), c.utf8) << c.what;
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
