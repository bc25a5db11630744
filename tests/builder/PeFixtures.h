// The test stubs (linked by tests/builder/CMakeLists.txt) and the few
// header fields the tests change or check, found here without PeImage so
// that a fault there cannot hide itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe_fixtures {

using Bytes = std::vector<uint8_t>;

// A fixture by file name ("pe64.exe"); empty, with a test failure, if missing.
Bytes Load(const std::string& name);

uint16_t U16(const Bytes& b, size_t at);
uint32_t U32(const Bytes& b, size_t at);
void SetU16(Bytes& b, size_t at, uint16_t v);
void SetU32(Bytes& b, size_t at, uint32_t v);

struct SectionHeader {
    std::string name;
    size_t header = 0;  // file offset of the 40-byte entry
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
};

struct Layout {
    size_t peHeader = 0;        // "PE\0\0"
    size_t optionalHeader = 0;
    size_t checksum = 0;        // the CheckSum field
    size_t sizeOfImage = 0;     // the SizeOfImage field
    size_t dataDirectories = 0;
    std::vector<SectionHeader> sections;
    const SectionHeader& Section(const std::string& name) const;  // fails the test if absent
    uint32_t DirectoryRva(const Bytes& b, int index) const { return U32(b, dataDirectories + 8 * size_t(index)); }
    uint32_t DirectorySize(const Bytes& b, int index) const {
        return U32(b, dataDirectories + 8 * size_t(index) + 4);
    }
};

// Assumes a well-formed image (the fixtures, or what Write made).
Layout ReadLayout(const Bytes& image);

}  // namespace pe_fixtures
