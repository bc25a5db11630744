/*
 * Reads numbers, colours and pairs out of attribute text, and evens out line ends in a buffer. The
 * parsers accept null as zero and stop quietly at the first character that does not fit, so
 * malformed text still gives a value. ParsePairText runs ParseInt on each side of the comma.
 */
#include "AttributeForms.h"

#include <climits>
#include <cstring>

namespace skin {

namespace {

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    return p;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int ParseInt(const char* text) {
    if (!text) return 0;
    const char* p = SkipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once value reaches 2^40 further digits are passed over: it cannot overflow, and is
        // already far enough out for the clamps below to decide.
        if (value < (1LL << 40)) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

uint32_t ParseColour(const char* text) {
    if (!text) return 0;
    const char* p = SkipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    uint64_t value = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        if (value <= 0xFFFFFFFFu) value = value * 16 + static_cast<uint64_t>(d);
    }
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    const auto v = static_cast<uint32_t>(value);
    // Negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
    return negative ? 0u - v : v;
}

IntPair ParsePairText(const char* text) {
    if (!text) return {};
    const char* comma = std::strchr(text, ',');
    if (!comma) {
        const int v = ParseInt(text);
        return {v, v};
    }
    return {ParseInt(std::string(text, comma).c_str()), ParseInt(comma + 1)};
}

std::string NormalizeLineEnds(const char* data, size_t size) {
    std::string out;
    if (!data) return out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            out += '\n';
            // Swallows the LF of a CR LF pair, so it yields one line end.
            if (i + 1 < size && data[i + 1] == '\n') ++i;
        } else {
            out += data[i];
        }
    }
    return out;
}

}  // namespace skin
