// How the install journal records a registry text, for tests that write
// journal lines of their own.
#pragma once

#include <string>

#include "Text.h"

namespace install_test {

// "1:<hex>": REG_SZ, then the bytes Windows stores (UTF-16LE with its zero).
inline std::string JournalSz(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex = "1:";
    for (const char c : framework::Utf16LeBytes(text)) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

}  // namespace install_test
