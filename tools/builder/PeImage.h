// A PE image whose resources the builder rewrites: the stub's resource
// section is read into a list, changed, and written back whole. No Windows
// API, no linker: the builder runs on Linux and on Windows alike, and equal
// inputs give equal bytes.
//
// What Write changes, and why it can (PE/COFF format):
//   - The resource section is rebuilt: directories (root: types; then one per
//     type: names; then one per name: languages), then the 16-byte data
//     entries, then the name strings, then the data, each 8-byte aligned.
//     Directory stamps are zero. Offsets inside the tree are relative to the
//     section start; a data entry holds an RVA.
//   - Only .reloc may follow the resource section: a section's address is
//     baked into the code that uses it, but nothing addresses .reloc except
//     its data directory entry, and base relocation blocks name the pages
//     of other sections, never their own. So it can move; no other data
//     directory may point at or past the resource section.
//   - The COFF string table that strip leaves after the sections (the long
//     names of sections such as "/4") moves along behind .reloc.
//   - SizeOfImage, SizeOfInitializedData and the checksum follow; an
//     Authenticode signature would no longer match and is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace builder {

// A resource type or name: a number, or a string (stored upper-case, as rc does).
struct ResourceKey {
    uint16_t id = 0;
    std::u16string name;  // empty: the number is the key
    static ResourceKey Id(uint16_t id);
    static ResourceKey Name(const std::string& ascii);  // upper-cased
    // PE order: names (by UTF-16 code units) before ids (ascending).
    bool operator==(const ResourceKey&) const;
    bool operator!=(const ResourceKey& other) const { return !(*this == other); }
    bool operator<(const ResourceKey&) const;
    std::string Text() const;  // "16" or "XML", for messages
};

struct Resource {
    ResourceKey type, name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
    // Bytes kept in a file instead (spillSize of them at spillOffset there):
    // a large product's payloads are never all in memory. data then stays
    // empty, and the writer asks for them as it reaches them.
    bool spilled = false;
    uint32_t spillFile = 0;  // which of the writer's work files
    uint64_t spillOffset = 0, spillSize = 0;
    uint64_t Size() const { return spilled ? spillSize : data.size(); }
};

// Where WriteTo puts an image, piece by piece.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual bool Append(const uint8_t* data, size_t size) = 0;
    // Rewrites bytes already appended (the checksum, known at the end).
    virtual bool Patch(uint64_t offset, const uint8_t* data, size_t size) = 0;
};

// Hands a spilled resource's bytes to the sink; false with a reason.
using SpillReader = std::function<bool(const Resource&, ImageSink&, std::string& error)>;

class PeImage {
public:
    // Reads a whole PE32 or PE32+ image. False with a one-line reason when the
    // bytes are not a PE image this writer can rewrite: bad or truncated
    // headers, a section table out of range, no resource section or a
    // malformed resource tree (loops, offsets out of range, too deep), a
    // section other than .reloc after the resources, COFF symbols, or bytes
    // after the last section other than an attribute certificate (and the
    // string table of long section names that strip leaves, which Write
    // moves along).
    // Never reads outside the buffer.
    static bool Parse(std::vector<uint8_t> bytes, PeImage& out, std::string& error);

    bool Is64() const { return is64_; }      // PE32+
    // The whole file as it was read.
    const std::vector<uint8_t>& Image() const { return bytes_; }
    uint16_t Machine() const { return machine_; }  // IMAGE_FILE_MACHINE_*
    // Sorted by type, name and language, in PE order.
    const std::vector<Resource>& Resources() const { return resources_; }
    // The first language of that type and name, or null.
    const Resource* Find(const ResourceKey& type, const ResourceKey& name) const;
    // Replaces the resource of the same type, name and language, or adds it.
    void Set(Resource r);
    // Set for many at once, sorted once: with many files, one insertion at a
    // time would shift the whole list for each.
    void SetAll(std::vector<Resource> rs);
    // Every language of that type and name; false if there was none.
    bool Remove(const ResourceKey& type, const ResourceKey& name);

    // The image with the resource section rebuilt from Resources() (see the
    // top of this file). False with a reason when a size would not fit the
    // format (32-bit sizes and addresses, 16-bit entry counts and name lengths).
    bool Write(std::vector<uint8_t>& out, std::string& error) const;
    // Write into a sink, spilled resources read back through spill: the
    // same bytes, never the whole image in memory.
    bool WriteTo(ImageSink& sink, const SpillReader& spill, std::string& error) const;

private:
    struct Section {
        std::string name;
        size_t headerOffset = 0;  // of its 40-byte entry in the section table
        uint32_t virtualSize = 0;
        uint32_t virtualAddress = 0;
        uint32_t rawSize = 0;
        uint32_t rawPointer = 0;
        uint32_t characteristics = 0;
    };

    std::vector<uint8_t> bytes_;  // the image as read
    bool is64_ = false;
    uint16_t machine_ = 0;
    size_t optionalHeader_ = 0;   // file offset of the optional header
    size_t dataDirectories_ = 0;  // file offset of the first data directory
    uint32_t directoryCount_ = 0;
    uint32_t fileAlignment_ = 0;
    uint32_t sectionAlignment_ = 0;
    uint32_t symbolTable_ = 0;  // a string table without symbols, if any (see NoOverlay)
    std::vector<Section> sections_;  // in table order, which is address order
    size_t resourceSection_ = 0;     // index into sections_
    std::vector<Resource> resources_;

    friend struct PeImageFormat;
};

// The PE checksum of an image (the 4-byte checksum field at checksumOffset
// counted as zero): the 16-bit words summed with their carries folded back,
// plus the file length.
uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

}  // namespace builder
