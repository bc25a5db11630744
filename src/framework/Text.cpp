/*
 * Converts text between UTF-8, UTF-16 and GBK, and upper-cases names. One decoder, NextCodePoint,
 * reads UTF-8 and one encoder, AppendUtf8, writes it from code points, so ill-formed input is
 * treated alike by the functions built on them. GBK and case mapping go through system calls on
 * UTF-16 under Windows, and through iconv and a C library locale elsewhere. Wide strings hold
 * UTF-16 units, surrogate pairs included, in both builds, even where wchar_t has 32 bits.
 */
#include "Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#endif

namespace framework {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of a UTF-8 text; ill-formed sequences (overlong,
// surrogates, beyond U+10FFFF, cut short) read as one replacement each.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    // The caller must ensure at < text.size(). At least this one byte is consumed whatever
    // follows, which is what ends the callers' loops.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0, least = 0;
    // least is the smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and
    // is therefore refused as overlong.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        // A continuation byte with no lead, or a lead from F8 up: only that byte is consumed.
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks the sequence is left unread, as it may start a character of its
        // own: E4 41 gives U+FFFD and then "A".
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return kReplacement;
        // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
        cp = (cp << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

// Expects a code point up to 0x10FFFF and does not check for surrogates; Utf8 replaces lone halves
// before calling.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

#ifndef _WIN32
// glibc's iconv knows code page 936 as "GBK"; the native build's tests
// read the same resources as the Windows build. exact: none at the first
// byte that cannot be converted, instead of a replacement for it.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view text, bool exact = false) {
    iconv_t cd = iconv_open(to, from);
    // Without exact a value is returned on every path, here an empty string. Utf8FromGbk and
    // GbkFromUtf8 rely on that when they dereference the result unchecked.
    if (cd == reinterpret_cast<iconv_t>(-1)) return exact ? std::nullopt : std::optional<std::string>(std::string());
    std::string out;
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        // E2BIG only means that the buffer is full. What was converted is already appended, and
        // the next round goes on from inPtr with an empty buffer.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            if (exact) {
                iconv_close(cd);
                return std::nullopt;
            }
            // A byte that starts nothing in the source: one replacement, go on.
            out += std::string_view(std::string(to) == "GBK" ? "?" : "\xEF\xBF\xBD");
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}
#endif

}  // namespace

std::wstring Wide(std::string_view utf8) {
    std::wstring out;
    // Enough for any input: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, at);
        if (cp >= 0x10000) {
            // A code point beyond the basic plane becomes two halves of ten bits each: U+1F600
            // less 0x10000 is 0xF600, giving D83D and DE00.
            out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }
    return out;
}

std::string Utf8(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = static_cast<char16_t>(utf16[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Reverses the split in Wide; ++i consumes the low half so that the loop does not meet
            // it again as a lone one.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(utf16[++i]) - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone half
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8FromUtf16Le(std::string_view bytes) {
    std::wstring text;
    // An odd last byte is ignored, and a text stored without its zero is read to the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) break;
        text += unit;
    }
    return Utf8(text);
}

std::string Utf16LeBytes(std::string_view utf8) {
    std::string bytes;
    for (const wchar_t unit : Wide(utf8)) {
        // Low byte first: "A" becomes 41 00, followed by the two zero bytes of the terminator. An
        // empty text still yields those two.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    bytes.append(2, '\0');
    return bytes;
}

size_t Utf16Length(std::string_view utf8) {
    size_t units = 0;
    // Counts as Wide would produce, without building the string: a four-byte sequence is two
    // units, an ill-formed one is one.
    for (size_t at = 0; at < utf8.size();) units += NextCodePoint(utf8, at) >= 0x10000 ? 2u : 1u;
    return units;
}

#ifdef _WIN32
std::string UpperForNames(std::string_view utf8) {
    std::wstring wide = Wide(utf8);
    if (wide.empty()) return {};
    // The invariant locale: a name is one name on every machine, whatever
    // language its user chose.
    std::wstring upper(wide.size(), L'\0');
    // This mapping keeps the length, so the output buffer is as long as the input.
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    // A failed call returns 0, and the name then comes back in its own case, with ill-formed parts
    // already replaced.
    if (n != static_cast<int>(wide.size())) return Utf8(wide);
    return Utf8(upper);
}

std::wstring WideFromGbk(std::string_view gbk) {
    constexpr UINT kGbk = 936;
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (gbk.empty()) return {};
    // With an explicit length the size counts no terminator, and none is written into out.
    const int size = MultiByteToWideChar(kGbk, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(kGbk, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), size);
    return out;
}

std::string Utf8FromGbk(std::string_view gbk) { return Utf8(WideFromGbk(gbk)); }

namespace {

// UTF-16 as GBK; lossy, when given, says whether a character was replaced.
std::string GbkOf(const std::wstring& wide, DWORD flags, BOOL* lossy) {
    constexpr UINT kGbk = 936;
    if (wide.empty()) return {};
    // The sizing call already reports a replaced character through lossy, so the second call does
    // not ask again.
    const int size =
        WideCharToMultiByte(kGbk, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, lossy);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(kGbk, flags, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}

}  // namespace

std::string GbkFromUtf8(std::string_view utf8) { return GbkOf(Wide(utf8), 0, nullptr); }

std::optional<std::string> GbkFromUtf8Exactly(std::string_view utf8) {
    const std::wstring wide = Wide(utf8);
    if (Utf8(wide) != utf8) return std::nullopt;  // ill-formed: Wide replaced something
    // No best fit either: a look-alike would be another name.
    BOOL lossy = FALSE;
    std::string gbk = GbkOf(wide, WC_NO_BEST_FIT_CHARS, &lossy);
    // An empty result from a text that is not empty means the conversion itself failed.
    if (lossy || (gbk.empty() && !wide.empty())) return std::nullopt;
    return gbk;
}
#else
std::string UpperForNames(std::string_view utf8) {
    // C.UTF-8 maps all of Unicode; the process's own locale may be "C",
    // which maps ASCII alone.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, at);
        if (cp < 0x80)
            cp = cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
        else if (unicode)
            cp = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), unicode));
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8FromGbk(std::string_view gbk) { return *Iconv("UTF-8", "GBK", gbk); }
std::wstring WideFromGbk(std::string_view gbk) { return Wide(Utf8FromGbk(gbk)); }
std::string GbkFromUtf8(std::string_view utf8) { return *Iconv("GBK", "UTF-8", utf8); }

std::optional<std::string> GbkFromUtf8Exactly(std::string_view utf8) {
    if (Utf8(Wide(utf8)) != utf8) return std::nullopt;  // ill-formed: Wide replaced something
    return Iconv("GBK", "UTF-8", utf8, /*exact=*/true);
}
#endif

}  // namespace framework
