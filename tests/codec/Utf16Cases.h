// UTF-8 beside UTF-16: the cases the framework's converter (TextTest.cpp)
// and the builder's, which wraps it (tests/builder/Utf16Test.cpp), are both
// held to, so that neither drifts from the other.
#pragma once

#include <string>

namespace utf16_cases {

// A text in both forms; the tables say which way each case is read.
struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// Each gives the other, both ways round.
inline const Case kWellFormed[] = {
    {"empty", "", u""},
    {"ASCII", "Kelvo", u"Kelvo"},
    {"a path", "C:\\Program Files", u"C:\\Program Files"},
    {"two bytes", "\xC3\xA9", u"\u00E9"},
    {"Chinese, three bytes", "安装", u"\u5B89\u88C5"},
    {"Chinese and ASCII", "启动Kelvo", u"\u542F\u52A8Kelvo"},
    {"Korean and Thai", "한국어 ภาษา", u"\uD55C\uAD6D\uC5B4 \u0E20\u0E32\u0E29\u0E32"},
    {"an emoji, a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"the last character of the first plane", "\xEF\xBF\xBF", u"\uFFFF"},
    {"a zero inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

// Bad UTF-8: one U+FFFD a sequence, never another character, and what
// follows survives.
inline const Case kIllFormedUtf8[] = {
    {"a byte that starts nothing", "\xFF", u"\uFFFD"},
    {"a lone continuation byte", "a\x80" "b", u"a\uFFFDb"},
    {"a two-byte sequence cut at the end", "a\xC3", u"a\uFFFD"},
    {"a three-byte sequence cut at the end", "a\xE4\xB8", u"a\uFFFD"},
    {"a cut sequence before a letter", "\xE5\xAE" "b", u"\uFFFDb"},
    {"an overlong slash", "\xC0\xAF", u"\uFFFD"},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
};

// Bad UTF-16: a surrogate without its other half becomes U+FFFD.
inline const Case kIllFormedUtf16[] = {
    {"a lone high surrogate", "\xEF\xBF\xBD", u"\xD800"},
    {"a lone high surrogate before a letter", "\xEF\xBF\xBDx", u"\xD800x"},
    {"a lone low surrogate", "\xEF\xBF\xBD", u"\xDC00"},
    {"a low surrogate before a high one", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDC00\xD800"},
};

}  // namespace utf16_cases
