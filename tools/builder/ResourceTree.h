// The resource directory tree of a PE image, read into a sorted list and
// written back from one. Internal to the builder (PeImage uses it).
//
// Layout (PE/COFF, all little-endian, offsets from the section start):
//   directory   16 bytes: characteristics, time stamp, major and minor
//               version, then the count of named entries and of id entries;
//               the entries follow, named ones first, each sorted.
//   entry       8 bytes: name (high bit set: offset of a string; else the
//               id), target (high bit set: offset of a directory; else of a
//               data entry).
//   string      a 16-bit length in UTF-16 units, then the units, no zero.
//   data entry  16 bytes: RVA of the data, its size, code page, reserved.
// Three levels: type, name, language; the language entries lead to data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PeImage.h"

namespace builder::detail {

// Type, then name, then language: the order of the tree and of the data.
bool ResourceBefore(const Resource& a, const Resource& b);

// Where a tree lies in the file: offset 0 of the tree is `start`, and no
// structure of it may reach past `length` bytes from there. `mapRva` finds
// the file offset of `size` bytes at an RVA, or says they are not in the file.
struct TreeSource {
    const std::vector<uint8_t>& file;
    size_t start = 0;
    size_t length = 0;
    std::function<bool(uint32_t rva, uint32_t size, size_t& offset)> mapRva;
};

// The resources, sorted; false with a reason on any malformed structure.
bool ReadResourceTree(const TreeSource& source, std::vector<Resource>& out, std::string& error);

// Where each resource's bytes go in the section, and its whole size.
struct TreeLayout {
    std::vector<uint64_t> dataAt;
    uint64_t size = 0;
};

// The resource section for resources sorted by ResourceBefore, placed at
// `sectionRva`, without their data: `out` holds the directories, names and
// data entries (every byte before the first data), and `layout` where each
// resource's data goes, so that a writer copies it straight into the image.
// False with a reason when a count or size does not fit.
bool WriteResourceDirectory(const std::vector<Resource>& sorted, uint32_t sectionRva, std::vector<uint8_t>& out,
                            TreeLayout& layout, std::string& error);

// "16/1/0x0804" or "XML/MAIN/0x0409", for messages.
std::string ResourceLabel(const ResourceKey& type, const ResourceKey& name, uint16_t language);

}  // namespace builder::detail
