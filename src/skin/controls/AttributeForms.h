// The value forms of skin layout attributes: integer, colour, pair. Pure
// text-to-number rules, shared by the loader and mainWindow::ParsePair.
#pragma once

#include <cstdint>
#include <string>

namespace skin {

struct IntPair {
    int first = 0;
    int second = 0;
    bool operator==(const IntPair& o) const { return first == o.first && second == o.second; }
};

// Decimal: blanks, optional sign, digits up to the first other character;
// 0 without digits. Out-of-range values saturate instead of overflowing.
int ParseInt(const char* text);
// Hexadecimal with an optional sign and "0x"; used as a colour reference.
uint32_t ParseColour(const char* text);
// "a,b" split at the first comma; without a comma both take the whole text.
IntPair ParsePairText(const char* text);

// Process-memory copy of an XML buffer for TinyXML: zero-terminated, every
// CR LF and lone CR made LF.
std::string NormalizeLineEnds(const char* data, size_t size);

}  // namespace skin
