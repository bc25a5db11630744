/*
 * Reads a linked PE file into a list of resources that can be edited, and lays the file out again
 * around the changed list. Parsing proves the headers and the section layout first, because the
 * later steps and the writer use those offsets without checking them again. Edits touch only the
 * list; the bytes as read stay unchanged and serve as the source for everything that is not a
 * resource. Writing first works out every size and address in Place, then Emit streams the file
 * front to back into a sink and patches in the checksum last.
 */
#include "PeImage.h"

#include <algorithm>
#include <cstdio>

#include "Bytes.h"
#include "ResourceTree.h"

namespace builder {

using bytes::AlignUp;
using bytes::Get16;
using bytes::Get32;
using bytes::Put32;
using bytes::Within;

namespace {

// Data directory slots (IMAGE_DIRECTORY_ENTRY_*).
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kBaseRelocDirectory = 5;

constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kMaxSections = 96;  // the loader's limit
constexpr uint32_t kInitializedData = 0x40;  // IMAGE_SCN_CNT_INITIALIZED_DATA

// Optional header fields at the same offsets in PE32 and PE32+.
constexpr size_t kSizeOfInitializedData = 8;
constexpr size_t kSectionAlignment = 32;
constexpr size_t kFileAlignment = 36;
constexpr size_t kSizeOfImage = 56;
constexpr size_t kSizeOfHeaders = 60;
constexpr size_t kCheckSum = 64;

// The longest text is "0x", 16 digits and the terminator, 19 of the 24 characters.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// v & (v - 1) clears the lowest set bit, so 0x200 & 0x1FF leaves 0 while 0x300 & 0x2FF leaves
// 0x200. Zero is refused separately, since AlignUp divides by the alignment.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// The steps of Parse and Write, with access to the image's fields.
struct PeImageFormat {
    using Section = PeImage::Section;

    // A slot past the image's own directory count reads as 0, the same as an empty one, so callers
    // need not check the count. Each slot has 8 bytes, the address first and the size 4 bytes
    // after it.
    static uint32_t DirectoryRva(const PeImage& pe, const std::vector<uint8_t>& b, uint32_t index) {
        return index < pe.directoryCount_ ? Get32(b, pe.dataDirectories_ + 8 * index) : 0;
    }

    // Bytes the loader maps for a section: VirtualSize, or the raw size when
    // a linker left VirtualSize zero.
    static uint64_t MappedSize(const Section& s) { return s.virtualSize != 0 ? s.virtualSize : s.rawSize; }
    // Formed in 64 bits, because two 32-bit fields can add up to more than 4 GB.
    static uint64_t RawEnd(const Section& s) { return uint64_t{s.rawPointer} + s.rawSize; }
    // The first comparison keeps the unsigned subtraction from wrapping, and comparing the
    // distance avoids an end address that could overflow 32 bits.
    static bool Contains(const Section& s, uint32_t rva) {
        return rva >= s.virtualAddress && rva - s.virtualAddress < MappedSize(s);
    }

    static bool Headers(PeImage& pe, std::string& error) {
        const auto& b = pe.bytes_;
        if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return Fail(error, "not a PE image: no MZ header");
        const uint32_t peAt = Get32(b, 0x3C);
        // Covers the 4 signature bytes and the whole file header, so the reads below need no
        // checks of their own. With e_lfanew 0x80 the file header starts at 0x84 and the optional
        // header at 0x98.
        if (!Within(b.size(), peAt, 4 + kFileHeaderSize))
            return Fail(error, "e_lfanew " + Hex(peAt) + " points past the end of the file");
        if (b[peAt] != 'P' || b[peAt + 1] != 'E' || b[peAt + 2] != 0 || b[peAt + 3] != 0)
            return Fail(error, "no PE signature at e_lfanew " + Hex(peAt));
        const size_t fileHeader = peAt + 4;
        pe.machine_ = Get16(b, fileHeader);
        const uint16_t sectionCount = Get16(b, fileHeader + 2);
        const uint32_t symbolTable = Get32(b, fileHeader + 8);
        const uint32_t symbolCount = Get32(b, fileHeader + 12);
        const uint16_t optionalSize = Get16(b, fileHeader + 16);
        // An unstripped image keeps its symbols past the last section, where
        // a grown resource section would land. strip leaves the string table
        // alone behind (no symbols): NoOverlay judges that one.
        if (symbolCount != 0)
            return Fail(error, "the image has a COFF symbol table (not stripped: link with -s or strip it)");
        pe.symbolTable_ = symbolTable;
        pe.optionalHeader_ = fileHeader + kFileHeaderSize;
        return OptionalHeader(pe, optionalSize, error) && SectionTable(pe, sectionCount, optionalSize, error);
    }

    static bool OptionalHeader(PeImage& pe, uint16_t optionalSize, std::string& error) {
        const auto& b = pe.bytes_;
        if (optionalSize < 2 || !Within(b.size(), pe.optionalHeader_, optionalSize))
            return Fail(error, "the optional header runs past the end of the file");
        const uint16_t magic = Get16(b, pe.optionalHeader_);
        if (magic != 0x10B && magic != 0x20B) return Fail(error, "unknown optional header magic " + Hex(magic));
        pe.is64_ = magic == 0x20B;
        // The count of data directories sits 16 bytes later in PE32+, whose address and size
        // fields are wider. The length check below also covers the fixed-offset fields read and
        // patched elsewhere, the last of which, the checksum, ends at byte 68.
        const size_t countAt = pe.is64_ ? 108 : 92;
        if (optionalSize < countAt + 4) return Fail(error, "the optional header is too short");
        pe.directoryCount_ = Get32(b, pe.optionalHeader_ + countAt);
        pe.dataDirectories_ = pe.optionalHeader_ + countAt + 4;
        // The header's own size has to hold all the slots it announces: 16 of them in PE32+ need
        // 108 + 4 + 128 = 240 bytes. DirectoryRva relies on this when it reads a slot by index.
        if (pe.directoryCount_ > 16 || countAt + 4 + 8 * uint64_t{pe.directoryCount_} > optionalSize)
            return Fail(error, "bad data directory count " + std::to_string(pe.directoryCount_));
        if (pe.directoryCount_ <= kResourceDirectory) return Fail(error, "the image has no resource directory");

        pe.sectionAlignment_ = Get32(b, pe.optionalHeader_ + kSectionAlignment);
        pe.fileAlignment_ = Get32(b, pe.optionalHeader_ + kFileAlignment);
        // Every later AlignUp divides by one of these two, so zero must not get through.
        if (!IsPowerOfTwo(pe.fileAlignment_) || !IsPowerOfTwo(pe.sectionAlignment_) ||
            pe.fileAlignment_ > 0x10000 || pe.fileAlignment_ > pe.sectionAlignment_)
            return Fail(error, "bad alignments: file " + Hex(pe.fileAlignment_) + ", section " +
                                   Hex(pe.sectionAlignment_));
        return true;
    }

    static bool SectionTable(PeImage& pe, uint16_t sectionCount, uint16_t optionalSize, std::string& error) {
        const auto& b = pe.bytes_;
        if (sectionCount == 0 || sectionCount > kMaxSections)
            return Fail(error, "bad section count " + std::to_string(sectionCount));
        // The table starts where the declared optional header size ends, which need not be right
        // after the last data directory.
        const size_t table = pe.optionalHeader_ + optionalSize;
        if (!Within(b.size(), table, sectionCount * kSectionHeaderSize))
            return Fail(error, "the section table runs past the end of the file");
        pe.sections_.clear();
        for (size_t i = 0; i < sectionCount; ++i) {
            Section s;
            s.headerOffset = table + i * kSectionHeaderSize;
            // A name that fills all 8 bytes has no terminator, so the length limits the loop as
            // well as the zero.
            for (size_t c = 0; c < 8 && b[s.headerOffset + c] != 0; ++c)
                s.name += static_cast<char>(b[s.headerOffset + c]);
            s.virtualSize = Get32(b, s.headerOffset + 8);
            s.virtualAddress = Get32(b, s.headerOffset + 12);
            s.rawSize = Get32(b, s.headerOffset + 16);
            s.rawPointer = Get32(b, s.headerOffset + 20);
            s.characteristics = Get32(b, s.headerOffset + 36);
            pe.sections_.push_back(s);
        }
        if (Get32(b, pe.optionalHeader_ + kSizeOfHeaders) > b.size())
            return Fail(error, "SizeOfHeaders runs past the end of the file");
        return true;
    }

    // Checks the file ranges and the memory order of all sections. Raw data has to start behind
    // the section table, because Emit copies everything before the resource data as one block and
    // patches the section headers inside it. A section without raw data skips the file checks, as
    // its pointer means nothing.
    static bool SectionsInOrder(const PeImage& pe, std::string& error) {
        const auto& b = pe.bytes_;
        const uint64_t tableEnd = pe.sections_.back().headerOffset + kSectionHeaderSize;
        const uint32_t headersSize = Get32(b, pe.optionalHeader_ + kSizeOfHeaders);
        uint64_t memoryEnd = 0;
        for (const Section& s : pe.sections_) {
            if (s.rawSize != 0 && !Within(b.size(), s.rawPointer, s.rawSize))
                return Fail(error, "section " + s.name + " runs past the end of the file (truncated?)");
            if (s.rawSize != 0 && (s.rawPointer < tableEnd || s.rawPointer < headersSize))
                return Fail(error, "section " + s.name + " overlaps the headers");
            if (s.virtualAddress < memoryEnd)
                return Fail(error, "section " + s.name + " overlaps the one before it in memory or is out of order");
            // The next section may start no earlier than the aligned end of this one. At address
            // 0x1000 with 0x1234 bytes and an alignment of 0x1000, that is 0x3000.
            memoryEnd = AlignUp(uint64_t{s.virtualAddress} + MappedSize(s), pe.sectionAlignment_);
            if (memoryEnd > 0xFFFFFFFFu) return Fail(error, "section " + s.name + " ends past 4 GB");
        }
        return true;
    }

    // The resource section, what follows it, and what the data directories
    // say about both: everything Write relies on to rebuild and move them.
    static bool ResourceLayout(PeImage& pe, std::string& error) {
        const auto& b = pe.bytes_;
        const uint32_t resourceRva = DirectoryRva(pe, b, kResourceDirectory);
        if (resourceRva == 0) return Fail(error, "the image has no resources (no .rsrc section)");
        // The directory has to be at the section's first byte, because Emit writes the new tree
        // there and sets the directory's address to the section's own.
        const auto found = std::find_if(pe.sections_.begin(), pe.sections_.end(),
                                        [&](const Section& s) { return s.virtualAddress == resourceRva; });
        if (found == pe.sections_.end())
            return Fail(error, "the resource directory (RVA " + Hex(resourceRva) + ") does not start a section");
        pe.resourceSection_ = static_cast<size_t>(found - pe.sections_.begin());
        const Section& rsrc = *found;
        // Without raw data SectionsInOrder has not checked rawPointer, yet Emit takes it as the
        // end of the block it copies and the start of the new tree.
        if (rsrc.rawSize == 0) return Fail(error, "the resource section has no data in the file");

        // At most one section passes: a .reloc directly behind the resources. Its bytes can be
        // copied as they are, since Emit updates its section header and its data directory to the
        // new place.
        for (size_t i = pe.resourceSection_ + 1; i < pe.sections_.size(); ++i) {
            const Section& s = pe.sections_[i];
            if (s.name != ".reloc" || i != pe.resourceSection_ + 1)
                return Fail(error, "section " + s.name + " follows " + rsrc.name +
                                       ": only .reloc can be moved (debug sections? link with -s or strip the image)");
            if (s.rawSize != 0 && s.rawPointer < RawEnd(rsrc))
                return Fail(error, "the data of .reloc lies before the end of " + rsrc.name + " in the file");
        }
        // Emit copies the file only up to the start of the resource data, so anything an earlier
        // section kept beyond that point would be lost.
        for (size_t i = 0; i < pe.resourceSection_; ++i) {
            const Section& s = pe.sections_[i];
            if (s.rawSize != 0 && RawEnd(s) > rsrc.rawPointer)
                return Fail(error, "section " + s.name + " has data after " + rsrc.name + " in the file");
        }
        // Whatever else points into a section that Write rebuilds or moves,
        // or into the gaps between them, would point elsewhere afterwards.
        const Section* reloc = Reloc(pe);
        for (uint32_t i = 0; i < pe.directoryCount_; ++i) {
            const uint32_t rva = DirectoryRva(pe, b, i);
            // The security slot holds a file offset instead of an RVA, so comparing it with
            // section addresses would mean nothing; NoOverlay looks at it. The resource slot is
            // rewritten by Emit.
            if (rva == 0 || i == kResourceDirectory || i == kSecurityDirectory) continue;
            if (i == kBaseRelocDirectory && reloc && Contains(*reloc, rva)) continue;
            if (rva >= rsrc.virtualAddress)
                return Fail(error, "data directory " + std::to_string(i) + " points into " + rsrc.name +
                                       " or past it, where sections move");
        }
        return true;
    }

    // Nothing may follow the last section but an Authenticode signature
    // (which Write drops), after at most the 7 zero bytes that align it.
    static bool NoOverlay(const PeImage& pe, std::string& error) {
        const auto& b = pe.bytes_;
        uint64_t end = Get32(b, pe.optionalHeader_ + kSizeOfHeaders);
        // Sections are ordered by address in memory, not necessarily by place in the file, so the
        // end is the largest of all and not that of the last one.
        for (const Section& s : pe.sections_) end = std::max(end, RawEnd(s));
        if (pe.symbolTable_ != 0) {
            // What strip leaves: no symbols, only the string table (its
            // 32-bit size first) right after the sections, still holding the
            // long section names ("/4"). Write moves it along.
            const bool table = pe.symbolTable_ == end && Within(b.size(), end, 4) &&
                               Get32(b, pe.symbolTable_) >= 4 && Within(b.size(), end, Get32(b, pe.symbolTable_));
            if (!table)
                return Fail(error, "the image has a COFF symbol table (not stripped: link with -s or strip it)");
            end += Get32(b, pe.symbolTable_);
        }
        uint64_t dataEnd = b.size();
        const uint32_t certificate = DirectoryRva(pe, b, kSecurityDirectory);
        if (certificate != 0) {
            const uint32_t size = Get32(b, pe.dataDirectories_ + 8 * kSecurityDirectory + 4);
            if (certificate < end || certificate - end >= 8 || uint64_t{certificate} + size != b.size())
                return Fail(error, "the attribute certificate table (" + Hex(certificate) + ", " +
                                       std::to_string(size) + " bytes) does not end the file right after the sections");
            dataEnd = certificate;
            if (!std::all_of(bytes::At(b, end), bytes::At(b, certificate),
                             [](uint8_t x) { return x == 0; }))
                return Fail(error, "data between the last section and the attribute certificate table");
        }
        if (dataEnd > end)
            return Fail(error, std::to_string(dataEnd - end) + " bytes after the last section (overlay data)");
        return true;
    }

    static bool ReadResources(PeImage& pe, std::string& error) {
        const Section& rsrc = pe.sections_[pe.resourceSection_];
        // The tree may use only bytes that are both in the file and mapped. Raw data past
        // VirtualSize is padding up to the file alignment, and a VirtualSize past the raw data is
        // zeros the file does not hold.
        detail::TreeSource source{pe.bytes_, rsrc.rawPointer, static_cast<size_t>(std::min<uint64_t>(rsrc.rawSize, MappedSize(rsrc))),
                                  nullptr};
        source.mapRva = [&pe](uint32_t rva, uint32_t size, size_t& offset) {
            // An empty resource has nothing to read wherever it points (Write
            // puts a last empty one right at the end of the section).
            if (size == 0) {
                offset = 0;
                return true;
            }
            // A resource's data entry gives an RVA, which may lie in a section other than the
            // resource section, so all of them are searched.
            for (const Section& s : pe.sections_) {
                if (!Contains(s, rva)) continue;
                const uint64_t inside = rva - s.virtualAddress;
                // Only bytes the file holds: the rest of a section is zeros
                // in memory, which no resource of a linked stub relies on.
                if (inside + size > std::min<uint64_t>(s.rawSize, MappedSize(s))) return false;
                offset = static_cast<size_t>(s.rawPointer + inside);
                return true;
            }
            return false;
        };
        return detail::ReadResourceTree(source, pe.resources_, error);
    }

    static bool Fail(std::string& error, const std::string& reason) {
        error = reason;
        return false;
    }

    // Only .reloc may follow the resource section (ResourceLayout).
    static const Section* Reloc(const PeImage& pe) {
        return pe.resourceSection_ + 1 < pe.sections_.size() ? &pe.sections_[pe.resourceSection_ + 1] : nullptr;
    }

    struct Placement;
    static bool Place(const PeImage& pe, Placement& at, std::string& error);
    static bool Emit(const PeImage& pe, const Placement& at, ImageSink& sink, const SpillReader& spill,
                     std::string& error);
    // Into sink, or when none into out.
    static bool Write(const PeImage& pe, ImageSink* sink, std::vector<uint8_t>* out, const SpillReader& spill,
                      std::string& error);
};

bool PeImage::Parse(std::vector<uint8_t> bytes, PeImage& out, std::string& error) {
    PeImage pe;
    pe.bytes_ = std::move(bytes);
    // The order matters. Headers fills the section list, SectionsInOrder proves that the raw
    // ranges lie in the file, ResourceLayout sets the index of the resource section, and
    // ReadResources uses all three. Working on a local object leaves out untouched when a step
    // fails.
    if (!PeImageFormat::Headers(pe, error) || !PeImageFormat::SectionsInOrder(pe, error) ||
        !PeImageFormat::ResourceLayout(pe, error) || !PeImageFormat::NoOverlay(pe, error) ||
        !PeImageFormat::ReadResources(pe, error))
        return false;
    out = std::move(pe);
    return true;
}

// Returns the first match in list order, or null. The pointer goes into the vector, so the next
// Set, SetAll or Remove may leave it dangling.
const Resource* PeImage::Find(const ResourceKey& type, const ResourceKey& name) const {
    for (const Resource& r : resources_) {
        if (r.type == type && r.name == name) return &r;
    }
    return nullptr;
}

void PeImage::Set(Resource r) {
    // lower_bound needs the list in ResourceBefore order and finds the first entry that does not
    // come before r. If r does not come before that entry either, the keys are equal and the entry
    // is replaced; otherwise r goes in front of it, which keeps the order.
    const auto at = std::lower_bound(resources_.begin(), resources_.end(), r, detail::ResourceBefore);
    if (at != resources_.end() && !detail::ResourceBefore(r, *at))
        *at = std::move(r);
    else
        resources_.insert(at, std::move(r));
}

void PeImage::SetAll(std::vector<Resource> rs) {
    // The new ones after the old, stably sorted: of equal keys the last wins.
    std::vector<Resource> all = std::move(resources_);
    all.reserve(all.size() + rs.size());
    for (Resource& r : rs) all.push_back(std::move(r));
    // One sort replaces a search and an insertion for each resource. From old A, C and new B1, C2,
    // B2 it makes A, B1, B2, C, C2, and the loop below keeps A, B2, C2.
    std::stable_sort(all.begin(), all.end(), detail::ResourceBefore);
    resources_.clear();
    resources_.reserve(all.size());
    for (Resource& r : all) {
        if (!resources_.empty() && !detail::ResourceBefore(resources_.back(), r))
            resources_.back() = std::move(r);
        else
            resources_.push_back(std::move(r));
    }
}

// Takes out every entry with this type and name, not just the first, and tells whether there was
// one. The order of the rest stays, as Set needs it.
bool PeImage::Remove(const ResourceKey& type, const ResourceKey& name) {
    const auto before = resources_.size();
    resources_.erase(std::remove_if(resources_.begin(), resources_.end(),
                                    [&](const Resource& r) { return r.type == type && r.name == name; }),
                     resources_.end());
    return resources_.size() != before;
}

// Where Write puts things: the new resource section, then .reloc, then the
// string table strip left, each right after the one before.
struct PeImageFormat::Placement {
    std::vector<uint8_t> tree;  // the directories alone; the data goes where layout says
    detail::TreeLayout layout;
    uint64_t rsrcRawSize = 0;
    uint64_t relocAddress = 0, relocPointer = 0;
    uint64_t stringTable = 0;
    uint64_t fileEnd = 0, memoryEnd = 0;  // SizeOfImage
    uint64_t initializedData = 0;
};

// Only computes: nothing is written until every size is known and fits, because the headers that
// state them go out first. With resource data at file offset 0x1C00 and RVA 0x5000, alignments
// 0x200 and 0x1000 and a tree of 0x5A10 bytes, the raw size becomes 0x5C00, and .reloc moves to
// file offset 0x7800 and RVA 0xB000.
bool PeImageFormat::Place(const PeImage& pe, Placement& at, std::string& error) {
    const Section& rsrc = pe.sections_[pe.resourceSection_];
    if (!detail::WriteResourceDirectory(pe.resources_, rsrc.virtualAddress, at.tree, at.layout, error)) return false;
    const uint64_t treeSize = at.layout.size;
    at.rsrcRawSize = AlignUp(treeSize, pe.fileAlignment_);
    at.fileEnd = rsrc.rawPointer + at.rsrcRawSize;
    at.memoryEnd = AlignUp(uint64_t{rsrc.virtualAddress} + treeSize, pe.sectionAlignment_);
    at.relocAddress = at.memoryEnd;
    at.relocPointer = at.fileEnd;
    if (const Section* reloc = Reloc(pe)) {
        at.fileEnd += reloc->rawSize;
        at.memoryEnd = AlignUp(at.relocAddress + MappedSize(*reloc), pe.sectionAlignment_);
    }
    at.stringTable = at.fileEnd;
    if (pe.symbolTable_ != 0) at.fileEnd += Get32(pe.bytes_, pe.symbolTable_);
    // Emit casts these values to the 32-bit header fields, so the limit has to be checked here.
    // max_size matters where a vector cannot hold as much as the file format allows.
    if (at.fileEnd > 0xFFFFFFFFu || at.memoryEnd > 0xFFFFFFFFu || at.fileEnd > at.tree.max_size()) {
        error = "the image would pass 4 GB (" + std::to_string(treeSize) + " bytes of resources)";
        return false;
    }
    // Linkers count each initialized-data section at its aligned raw size;
    // only the resource section's share changes.
    const uint64_t old = Get32(pe.bytes_, pe.optionalHeader_ + kSizeOfInitializedData);
    const uint64_t oldShare = AlignUp(rsrc.rawSize, pe.fileAlignment_);
    at.initializedData = old;
    if ((rsrc.characteristics & kInitializedData) && old >= oldShare) {
        // The old share goes out and the new one comes in: from 0x3000 with an old share of 0x600
        // and a new raw size of 0x5C00 it becomes 0x8600. The condition above keeps the
        // subtraction from going below zero.
        at.initializedData = old - oldShare + at.rsrcRawSize;
    } else if (rsrc.characteristics & kInitializedData) {  // a linker that counted otherwise: count afresh
        at.initializedData = at.rsrcRawSize;
        for (size_t i = 0; i < pe.sections_.size(); ++i) {
            if (i != pe.resourceSection_ && (pe.sections_[i].characteristics & kInitializedData))
                at.initializedData += AlignUp(pe.sections_[i].rawSize, pe.fileAlignment_);
        }
    }
    if (at.initializedData > 0xFFFFFFFFu) {
        error = "SizeOfInitializedData would pass 4 GB";
        return false;
    }
    return true;
}

namespace {

// The PE checksum of bytes handed over in pieces: PeChecksum's sum, word by
// word with the carry folded back each time, whatever the pieces' sizes.
class ChecksumSink : public ImageSink {
public:
    explicit ChecksumSink(ImageSink& out) : out_(out) {}
    bool Append(const uint8_t* data, size_t size) override {
        size_t i = 0;
        // A piece of odd length leaves half a word, which the first byte of the next piece
        // completes as the high half. The bytes 01 and then 02 03 give the word 0x0201 with 03
        // pending, as if they had come in one piece.
        if (odd_ && size > 0) {
            Add(pending_ | static_cast<uint32_t>(data[0]) << 8);
            odd_ = false;
            i = 1;
        }
        for (; i + 1 < size; i += 2) Add(data[i] | static_cast<uint32_t>(data[i + 1]) << 8);
        if (i < size) {
            pending_ = data[i];
            odd_ = true;
        }
        length_ += size;
        return out_.Append(data, size);
    }
    // Patched bytes go through without entering the sum, which covers only what was appended.
    bool Patch(uint64_t offset, const uint8_t* data, size_t size) override { return out_.Patch(offset, data, size); }
    // A last single byte counts as a word with a zero high half. The length is added after the
    // folding, so the result may exceed 16 bits. The members stay unchanged, so calling it does
    // not end the sum.
    uint32_t Final() {
        uint64_t sum = sum_;
        if (odd_) {
            sum += pending_;
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<uint32_t>(sum + length_);
    }

private:
    void Add(uint32_t word) {
        sum_ += word;
        // Adding the carry back keeps the sum within 16 bits after every word: 0xFFFF + 0x0002 =
        // 0x10001 becomes 0x0002.
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }
    ImageSink& out_;
    uint64_t sum_ = 0, length_ = 0;
    uint32_t pending_ = 0;
    bool odd_ = false;
};

bool AppendZeros(ImageSink& sink, uint64_t count) {
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof zeros));
        if (!sink.Append(zeros, n)) return false;
        count -= n;
    }
    return true;
}

// Collects the image in memory. The full size is reserved up front, so appending needs no
// reallocation as long as the size from Place is right. Patch overwrites bytes appended earlier
// and does not extend the vector, so its range has to be there already.
class VectorSink : public ImageSink {
public:
    explicit VectorSink(std::vector<uint8_t>& out, uint64_t size) : out_(out) {
        out_.clear();
        out_.reserve(static_cast<size_t>(size));
    }
    bool Append(const uint8_t* data, size_t size) override {
        out_.insert(out_.end(), data, data + size);
        return true;
    }
    bool Patch(uint64_t offset, const uint8_t* data, size_t size) override {
        std::copy(data, data + size, out_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }

private:
    std::vector<uint8_t>& out_;
};

}  // namespace

bool PeImageFormat::Emit(const PeImage& pe, const Placement& at, ImageSink& out, const SpillReader& spill,
                         std::string& error) {
    const auto& b = pe.bytes_;
    const Section& rsrc = pe.sections_[pe.resourceSection_];
    // The headers and every section before the resources stay as they are,
    // but for the fields that follow the new layout: all of them lie in the
    // headers, which go first.
    std::vector<uint8_t> head(b.begin(), bytes::At(b, rsrc.rawPointer));
    // VirtualSize gets the exact length and the raw size the aligned one. The resource section
    // keeps its address and file offset, so only its sizes change.
    Put32(head, rsrc.headerOffset + 8, static_cast<uint32_t>(at.layout.size));
    Put32(head, rsrc.headerOffset + 16, static_cast<uint32_t>(at.rsrcRawSize));
    const size_t directories = pe.dataDirectories_;
    const Section* reloc = Reloc(pe);
    if (reloc) {
        Put32(head, reloc->headerOffset + 12, static_cast<uint32_t>(at.relocAddress));
        // A section without raw data gets a zero file pointer instead of a place in the file.
        Put32(head, reloc->headerOffset + 20, reloc->rawSize != 0 ? static_cast<uint32_t>(at.relocPointer) : 0);
        const uint32_t relocs = DirectoryRva(pe, b, kBaseRelocDirectory);
        if (relocs != 0 && Contains(*reloc, relocs))
            Put32(head, directories + 8 * kBaseRelocDirectory,
                  relocs - reloc->virtualAddress + static_cast<uint32_t>(at.relocAddress));
    }
    if (pe.symbolTable_ != 0)
        Put32(head, pe.optionalHeader_ - kFileHeaderSize + 8, static_cast<uint32_t>(at.stringTable));
    Put32(head, directories + 8 * kResourceDirectory, rsrc.virtualAddress);
    Put32(head, directories + 8 * kResourceDirectory + 4, static_cast<uint32_t>(at.layout.size));
    if (pe.directoryCount_ > kSecurityDirectory) {
        // The signature covers the old bytes; the result is signed afresh.
        Put32(head, directories + 8 * kSecurityDirectory, 0);
        Put32(head, directories + 8 * kSecurityDirectory + 4, 0);
    }
    Put32(head, pe.optionalHeader_ + kSizeOfImage, static_cast<uint32_t>(at.memoryEnd));
    Put32(head, pe.optionalHeader_ + kSizeOfInitializedData, static_cast<uint32_t>(at.initializedData));
    const size_t checksum = pe.optionalHeader_ + kCheckSum;
    // The checksum is defined over the image with this field as zero, so it must be cleared before
    // the headers pass through the summing sink.
    Put32(head, checksum, 0);

    ChecksumSink sink(out);
    const auto fail = [&](const std::string& why) {
        // A reason that the directory reader or spill has already given is more precise and is
        // kept.
        if (error.empty()) error = why;
        return false;
    };
    if (!sink.Append(head.data(), head.size()) || !sink.Append(at.tree.data(), at.tree.size()))
        return fail("cannot write the image");
    // The file offset reached so far. The sink only goes forward, so the offsets in dataAt,
    // counted from the section's start, must rise in list order; otherwise the unsigned start -
    // written would wrap.
    uint64_t written = uint64_t{rsrc.rawPointer} + at.tree.size();
    for (size_t i = 0; i < pe.resources_.size(); ++i) {
        const Resource& r = pe.resources_[i];
        const uint64_t start = rsrc.rawPointer + at.layout.dataAt[i];
        if (!AppendZeros(sink, start - written)) return fail("cannot write the image");
        // Spilled data is fetched through the same sink, so it enters the checksum too. The reader
        // has to append exactly r.Size() bytes, because written moves on by that amount whatever
        // was delivered.
        if (r.spilled ? !spill(r, sink, error) : !sink.Append(r.data.data(), r.data.size()))
            return fail("cannot write the image");
        written = start + r.Size();
    }
    // Fills the section up to its aligned raw size, so that .reloc and the string table land at
    // the offsets the headers already name.
    if (!AppendZeros(sink, rsrc.rawPointer + at.rsrcRawSize - written)) return fail("cannot write the image");
    if (reloc && !sink.Append(b.data() + reloc->rawPointer, reloc->rawSize))
        return fail("cannot write the image");
    if (pe.symbolTable_ != 0 && !sink.Append(b.data() + pe.symbolTable_, Get32(b, pe.symbolTable_)))
        return fail("cannot write the image");
    uint8_t sum[4];
    const uint32_t value = sink.Final();
    for (int i = 0; i < 4; ++i) sum[i] = static_cast<uint8_t>(value >> (8 * i));
    // Comes last, since the sum is known only after the final byte; a sink must therefore be able
    // to change bytes it has already taken.
    return out.Patch(checksum, sum, 4) || fail("cannot write the image's checksum");
}

bool PeImageFormat::Write(const PeImage& pe, ImageSink* sink, std::vector<uint8_t>* out, const SpillReader& spill,
                          std::string& error) {
    // Parse refuses an image without sections, so an empty list means that this object was never
    // filled.
    if (pe.sections_.empty()) {
        error = "no image was read (Parse first)";
        return false;
    }
    Placement placement;
    if (!Place(pe, placement, error)) return false;
    if (sink) return Emit(pe, placement, *sink, spill, error);
    VectorSink memory(*out, placement.fileEnd);
    return Emit(pe, placement, memory, spill, error);
}

bool PeImage::Write(std::vector<uint8_t>& out, std::string& error) const {
    // No spill reader is passed here, so this form is for images whose resources all hold their
    // data in memory.
    return PeImageFormat::Write(*this, nullptr, &out, nullptr, error);
}

bool PeImage::WriteTo(ImageSink& sink, const SpillReader& spill, std::string& error) const {
    return PeImageFormat::Write(*this, &sink, nullptr, spill, error);
}

uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset) {
    uint64_t sum = 0;
    const size_t size = image.size();
    auto byteAt = [&](size_t at) -> uint32_t {
        if (at >= size || (at >= checksumOffset && at - checksumOffset < 4)) return 0;
        return image[at];
    };
    // Words away from the checksum field go straight; the few near it and an
    // odd last byte go through byteAt.
    size_t at = 0;
    for (; at + 1 < size; at += 2) {
        // The test catches words that only touch the field, as happens when it starts at an odd
        // offset. At 217, the word at 216 keeps its low byte and the word at 220 its high byte,
        // while the four bytes between count as zero.
        if (at + 1 >= checksumOffset && at < checksumOffset + 4) {
            sum += byteAt(at) | byteAt(at + 1) << 8;
        } else {
            sum += image[at] | static_cast<uint32_t>(image[at + 1]) << 8;
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (at < size) {
        sum += byteAt(at);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

}  // namespace builder
