/*
 * Loads fixture images and reads or patches little-endian header fields by file offset. ReadLayout
 * follows the PE header to the optional header and the section table, and the tests pass the
 * offsets it finds back to U32 and SetU32. Those check bounds with at(), so an offset past the end
 * throws.
 */
#include "PeFixtures.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace pe_fixtures {

Bytes Load(const std::string& name) {
    const std::string path = std::string(KELVO_BUILDER_FIXTURES) + "/" + name;
    if (!testing_support::FileExists(path)) {
        ADD_FAILURE() << "fixture missing: " << path;
        return {};
    }
    return testing_support::ReadFile(path);
}

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

void SetU16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void SetU32(Bytes& b, size_t at, uint32_t v) {
    SetU16(b, at, static_cast<uint16_t>(v));
    SetU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

const SectionHeader& Layout::Section(const std::string& name) const {
    for (const auto& s : sections)
        if (s.name == name) return s;
    ADD_FAILURE() << "no section " << name;
    // Static because a reference is returned; a plain local would be gone by then.
    static const SectionHeader none;
    return none;
}

Layout ReadLayout(const Bytes& image) {
    Layout l;
    l.peHeader = U32(image, 0x3C);
    // 4 bytes of signature and 20 of file header.
    l.optionalHeader = l.peHeader + 24;
    const bool is64 = U16(image, l.optionalHeader) == 0x20B;
    l.checksum = l.optionalHeader + 64;
    l.sizeOfImage = l.optionalHeader + 56;
    // Four stack and heap sizes grow from 4 to 8 bytes in a 64-bit image, hence 16 more.
    l.dataDirectories = l.optionalHeader + (is64 ? 112 : 96);
    const size_t table = l.optionalHeader + U16(image, l.peHeader + 20);
    for (size_t i = 0; i < U16(image, l.peHeader + 6); ++i) {
        SectionHeader s;
        s.header = table + 40 * i;
        // A name of exactly eight characters has no terminating zero.
        for (size_t c = 0; c < 8 && image.at(s.header + c); ++c) s.name += static_cast<char>(image[s.header + c]);
        s.virtualSize = U32(image, s.header + 8);
        s.virtualAddress = U32(image, s.header + 12);
        s.rawSize = U32(image, s.header + 16);
        s.rawPointer = U32(image, s.header + 20);
        l.sections.push_back(s);
    }
    return l;
}

}  // namespace pe_fixtures
