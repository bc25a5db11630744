// The one place where text changes encoding. Inside the program every text
// is UTF-8 (std::string); what reaches Windows is UTF-16 through the wide
// functions, converted at the call; the installer's resources hold GBK
// (code page 936) as they are stored, decoded here whatever code page the
// machine runs. Nothing above this header converts by itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framework {

// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD; nothing is dropped
// silently into another character.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// GBK bytes, as the resources store them, into UTF-8 or UTF-16.
std::string Utf8FromGbk(std::string_view gbk);
std::wstring WideFromGbk(std::string_view gbk);
// UTF-8 into GBK, for the exported interface that speaks code page 936;
// a character GBK lacks becomes '?'.
std::string GbkFromUtf8(std::string_view utf8);
// UTF-8 into GBK with nothing changed on the way, for names that are stored:
// none when the text is ill-formed or holds a character GBK lacks.
std::optional<std::string> GbkFromUtf8Exactly(std::string_view utf8);

// A registry text's bytes (UTF-16LE) into UTF-8, up to the first zero; and
// UTF-8 into those bytes, zero included. Byte strings, as the journal keeps
// registry values.
std::string Utf8FromUtf16Le(std::string_view bytes);
std::string Utf16LeBytes(std::string_view utf8);

// How many UTF-16 units Windows counts for a UTF-8 text (MAX_PATH and the
// 259-character limit count these, not bytes).
size_t Utf16Length(std::string_view utf8);

// A file name as Windows compares names: every character upper-cased one to
// one by Unicode's simple mapping (not ASCII alone: 'я' and 'Я' are one name
// to Windows). Ill-formed input becomes U+FFFD.
std::string UpperForNames(std::string_view utf8);

}  // namespace framework
