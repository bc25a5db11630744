// UTF-8 <-> UTF-16 for the builder: resource names and version texts are
// UTF-16LE in a PE file, everything else in the builder is UTF-8. Plain code,
// so the builder converts the same on Linux and on Windows.
#pragma once

#include <string>
#include <string_view>

namespace builder {

// Ill-formed input (a bad UTF-8 sequence, a lone surrogate) becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates),
// for callers that would rather refuse a text than alter it.
bool IsUtf8(std::string_view text);

}  // namespace builder
