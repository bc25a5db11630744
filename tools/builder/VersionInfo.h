// The version resource (RT_VERSION, 16) of a stub, written as windres writes
// it and read back for its texts.
//
// VS_VERSIONINFO is a tree of blocks, each (little-endian):
//   wLength       bytes from the block's start to the end of its last
//                 child, or of its value when it has none (no trailing pad)
//   wValueLength  bytes of a binary value; UTF-16 units, zero included, of
//                 a text value
//   wType         0 binary, 1 text
//   szKey         UTF-16, zero-terminated, then zeros to a 4-byte boundary
//   Value         then zeros to a 4-byte boundary before each child
//   Children
// The root "VS_VERSION_INFO" holds VS_FIXEDFILEINFO (52 bytes) and two
// children: "StringFileInfo" with one table named by language and code page
// ("080404b0") whose children are the key/value texts, and "VarFileInfo"
// with "Translation": the language and code page as two 16-bit numbers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace builder {

struct VersionFields {
    uint16_t numbers[4] = {0, 0, 0, 0};  // file and product version, both
    uint16_t language = 0x0804;
    uint16_t codePage = 1200;  // the table "080404b0"
    std::vector<std::pair<std::string, std::string>> strings;  // UTF-8 key, UTF-8 value, in this order
    uint32_t fileType = 1;  // VFT_APP
};

// Ill-formed UTF-8 in a key or value becomes U+FFFD.
std::vector<uint8_t> VersionInfo(const VersionFields& fields);

// The texts of the first StringFileInfo table, in their order (to keep a
// stub's texts); false if the resource is malformed.
bool ReadVersionStrings(const std::vector<uint8_t>& data, std::vector<std::pair<std::string, std::string>>& strings);

}  // namespace builder
