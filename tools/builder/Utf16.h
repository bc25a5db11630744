// UTF-8 <-> UTF-16 for the builder: resource names and version texts are
// UTF-16LE in a PE file, everything else in the builder is UTF-8. Through
// the framework's converter, which is plain code: the builder converts the
// same on Linux and on Windows.
#pragma once

#include <string>
#include <string_view>

namespace builder {

// Ill-formed input (a bad UTF-8 sequence, a lone surrogate) becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace builder
