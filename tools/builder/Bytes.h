// Little-endian fields in a byte buffer, every read checked against its end
// first. Internal to the builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace builder::bytes {

// True when [offset, offset + length) lies within a buffer of `size` bytes;
// no sum is formed, so nothing can wrap around.
inline bool Within(size_t size, uint64_t offset, uint64_t length) {
    return offset <= size && length <= size - offset;
}

// An iterator at an offset already checked to lie within the buffer (so it
// fits ptrdiff_t, even where size_t has 32 bits).
inline std::vector<uint8_t>::const_iterator At(const std::vector<uint8_t>& b, uint64_t offset) {
    return b.begin() + static_cast<std::ptrdiff_t>(offset);
}

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline void Append16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Append32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PadTo(std::vector<uint8_t>& b, size_t alignment) {
    while (b.size() % alignment != 0) b.push_back(0);
}

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace builder::bytes
