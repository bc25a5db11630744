#include "Utf16.h"

#include "Text.h"

namespace builder {

// wchar_t is 32 bits on Linux: the framework still gives one UTF-16 unit each.
std::u16string Utf16FromUtf8(std::string_view utf8) {
    const std::wstring wide = framework::Wide(utf8);
    std::u16string out;
    out.reserve(wide.size());
    for (const wchar_t unit : wide) out += static_cast<char16_t>(unit);
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
    std::wstring wide;
    wide.reserve(utf16.size());
    for (const char16_t unit : utf16) wide += static_cast<wchar_t>(unit);
    return framework::Utf8(wide);
}

}  // namespace builder
