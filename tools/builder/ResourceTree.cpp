/*
 * Turns a PE resource tree into a flat, sorted list of resources, and such a list back into a
 * tree. Reading descends from types to names to languages, checking offsets against the section
 * before bytes are fetched, then sorts the result and refuses duplicates. Writing has two steps:
 * PlanTree fixes the offset of every piece, then WriteResourceDirectory fills a zeroed buffer at
 * those offsets. The resources' own bytes are not written here; the caller learns their places
 * from the layout. The list to be written must already be in ResourceBefore order, because the
 * grouping relies on it.
 */
#include "ResourceTree.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Bytes.h"
#include "Utf16.h"

namespace builder {

using bytes::Get16;
using bytes::Get32;
using bytes::Within;

ResourceKey ResourceKey::Id(uint16_t id) {
    ResourceKey key;
    key.id = id;
    return key;
}

ResourceKey ResourceKey::Name(const std::string& ascii) {
    ResourceKey key;
    key.name = Utf16FromUtf8(ascii);
    // rc stores names upper-case, and FindResource upper-cases the name it
    // is asked for before it searches.
    for (char16_t& c : key.name) {
        // Only a to z change; other letters, accented ones included, stay as they were given.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return key;
}

bool ResourceKey::operator==(const ResourceKey& other) const {
    // A named key never equals a numbered one, and between two named keys id plays no part.
    if (name.empty() != other.name.empty()) return false;
    return name.empty() ? id == other.id : name == other.name;
}

bool ResourceKey::operator<(const ResourceKey& other) const {
    // When just one of the two is named, that one comes first. Directories count their named
    // entries apart from the numbered ones, so the two kinds must not mix in the order.
    if (name.empty() != other.name.empty()) return !name.empty();
    // std::u16string compares char16_t values, that is UTF-16 code units.
    return name.empty() ? id < other.id : name < other.name;
}

std::string ResourceKey::Text() const {
    return name.empty() ? std::to_string(id) : Utf8FromUtf16(name);
}

namespace detail {
namespace {

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Marks the kind of a directory entry's two fields: in the first, a name's offset instead of a
// number; in the second, a further directory instead of a data entry. It leaves 31 bits for the
// offset itself.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDirectorySize = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;

// Walks the tree depth first and appends a resource for each language entry. After a failure
// error_ holds the reason, and out_ may hold the resources read up to then.
class TreeReader {
public:
    TreeReader(const TreeSource& source, std::vector<Resource>& out, std::string& error)
        : source_(source), out_(out), error_(error) {}

    // Level 0 lists types, 1 names, 2 languages.
    bool Directory(uint32_t offset, int level, const ResourceKey& type, const ResourceKey& name) {
        // Every directory is read once: a loop, or one directory shared by
        // many entries, cannot make the walk run on.
        if (!seen_.insert(offset).second)
            return Fail("resource directory loop: the directory at " + Hex(offset) + " is reached twice");
        if (!Within(source_.length, offset, kDirectorySize))
            return Fail("resource directory at " + Hex(offset) + " lies outside the resource section");
        // Offsets in the tree count from the section start, while file is the whole image, so
        // start is added for every read.
        const size_t at = source_.start + offset;
        // Named and numbered entries are counted in two 16-bit fields. The sum is made in size_t,
        // as it can reach 131070. How the two divide is not checked: each entry's own high bit
        // decides, and the later sort restores the order.
        const size_t count = size_t{Get16(source_.file, at + 12)} + Get16(source_.file, at + 14);
        if (!Within(source_.length, offset + kDirectorySize, count * kEntrySize))
            return Fail("the entries of resource directory " + Hex(offset) + " run past the resource section");
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = at + kDirectorySize + i * kEntrySize;
            ResourceKey key;
            if (!Key(Get32(source_.file, entry), key)) return false;
            const uint32_t target = Get32(source_.file, entry + 4);
            const bool isDirectory = (target & kHighBit) != 0;
            const uint32_t targetOffset = target & ~kHighBit;
            // Levels 0 and 1 must lead to directories and level 2 to data, so the recursion is at
            // most three calls deep whatever the file says.
            if (level < 2) {
                if (!isDirectory)
                    return Fail("resource entry " + key.Text() + " at level " + std::to_string(level) +
                                " leads to data where a directory belongs");
                const bool ok = level == 0 ? Directory(targetOffset, 1, key, {})
                                           : Directory(targetOffset, 2, type, key);
                if (!ok) return false;
            } else {
                if (isDirectory)
                    return Fail("resource tree too deep: a directory below the language of " + type.Text() +
                                "/" + name.Text());
                // The language is kept as a 16-bit number only, so a name has no place to go.
                if (!key.name.empty())
                    return Fail("resource " + type.Text() + "/" + name.Text() + " has a language given by name");
                if (!Data(targetOffset, type, name, key.id)) return false;
            }
        }
        return true;
    }

private:
    bool Key(uint32_t field, ResourceKey& key) {
        // Without the high bit the whole field is the number, so bits above the lower 16 are
        // refused rather than cut off.
        if ((field & kHighBit) == 0) {
            if (field > 0xFFFF) return Fail("resource id " + Hex(field) + " does not fit 16 bits");
            key = ResourceKey::Id(static_cast<uint16_t>(field));
            return true;
        }
        const uint32_t offset = field & ~kHighBit;
        if (!Within(source_.length, offset, 2))
            return Fail("resource name at " + Hex(offset) + " lies outside the resource section");
        // A name is stored as a 16-bit count of UTF-16 units and then the units, with no
        // terminator: "XML" takes 2 + 6 = 8 bytes. The count has to be in range before it can be
        // read, hence two checks.
        const size_t units = Get16(source_.file, source_.start + offset);
        // An empty name means "numbered" in ResourceKey, so this entry would pass for id 0.
        if (units == 0) return Fail("empty resource name at " + Hex(offset));
        if (!Within(source_.length, uint64_t{offset} + 2, units * 2))
            return Fail("resource name at " + Hex(offset) + " runs past the resource section");
        key.id = 0;
        key.name.resize(units);
        for (size_t i = 0; i < units; ++i) key.name[i] = Get16(source_.file, source_.start + offset + 2 + 2 * i);
        return true;
    }

    bool Data(uint32_t offset, const ResourceKey& type, const ResourceKey& name, uint16_t language) {
        const std::string label = ResourceLabel(type, name, language);
        if (!Within(source_.length, offset, kDataEntrySize))
            return Fail("data entry of resource " + label + " lies outside the resource section");
        const size_t at = source_.start + offset;
        const uint32_t rva = Get32(source_.file, at);
        const uint32_t size = Get32(source_.file, at + 4);
        size_t fileOffset = 0;
        // Unlike the other offsets, this one is an address in the loaded image; mapRva turns it
        // into a file offset and refuses a range it cannot map.
        if (!source_.mapRva(rva, size, fileOffset))
            return Fail("data of resource " + label + " (" + std::to_string(size) + " bytes at RVA " + Hex(rva) +
                        ") lies outside the image's sections");
        // Entries may share bytes, but a tree whose data adds up to more than
        // the whole file is made to exhaust memory, not by a linker.
        dataTotal_ += size;
        // Checked before the copy below, so that the bytes copied never add up to more than the
        // file. The total has 64 bits and the sizes 32, so it does not wrap.
        if (dataTotal_ > source_.file.size())
            return Fail("the resources' data adds up to more than the file (entries share their bytes)");
        Resource r;
        r.type = type;
        r.name = name;
        r.language = language;
        r.codePage = Get32(source_.file, at + 8);
        r.data.assign(bytes::At(source_.file, fileOffset), bytes::At(source_.file, uint64_t{fileOffset} + size));
        out_.push_back(std::move(r));
        return true;
    }

    bool Fail(const std::string& reason) {
        error_ = reason;
        return false;
    }

    // References to the arguments of ReadResourceTree; a reader lives only for that one call.
    const TreeSource& source_;
    std::vector<Resource>& out_;
    std::string& error_;
    std::set<uint32_t> seen_;
    uint64_t dataTotal_ = 0;
};

// Where each piece of the tree goes, worked out before a byte is written.
struct TreePlan {
    struct Name {
        size_t first = 0, count = 0;  // its languages: resources [first, first + count)
        uint64_t directory = 0, string = 0;
    };
    struct Type {
        std::vector<Name> names;
        size_t namedNames = 0;
        uint64_t directory = 0, string = 0;
    };
    std::vector<Type> types;
    size_t namedTypes = 0;
    uint64_t dataEntries = 0;
    uint64_t stringsEnd = 0;
    std::vector<uint64_t> data;  // offset of each resource's bytes
    uint64_t size = 0;
};

// Each kind has its own 16-bit count field, so 65535 named and 65535 numbered entries fit
// together, but 65536 of one kind do not.
bool CountsFit(size_t named, size_t total, const std::string& where, std::string& error) {
    if (named > 0xFFFF || total - named > 0xFFFF) {
        error = "too many resource entries in " + where + " (at most 65535 named and 65535 numbered)";
        return false;
    }
    return true;
}

// Works out counts and offsets only, in the order the pieces are laid down. sorted must be in
// ResourceBefore order: a group is found by comparing neighbours, so a type that came up again
// later would get a second directory.
bool PlanTree(const std::vector<Resource>& sorted, TreePlan& plan, std::string& error) {
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Resource& r = sorted[i];
        for (const ResourceKey* key : {&r.type, &r.name}) {
            // The count in front of a stored name has 16 bits.
            if (key->name.size() > 0xFFFF) {
                error = "resource name longer than 65535 characters: " + key->Text().substr(0, 40) + "...";
                return false;
            }
        }
        if (i == 0 || sorted[i - 1].type != r.type) {
            plan.types.emplace_back();
            if (!r.type.name.empty()) ++plan.namedTypes;
        }
        auto& type = plan.types.back();
        // A new type starts with no names, so its first resource opens a name group even if the
        // previous type ended with the same name.
        if (type.names.empty() || sorted[type.names.back().first].name != r.name) {
            type.names.push_back({i, 0, 0, 0});
            if (!r.name.name.empty()) ++type.namedNames;
        }
        ++type.names.back().count;
    }
    if (!CountsFit(plan.namedTypes, plan.types.size(), "the type directory", error)) return false;

    uint64_t at = kDirectorySize + kEntrySize * plan.types.size();
    for (auto& type : plan.types) {
        type.directory = at;
        at += kDirectorySize + kEntrySize * type.names.size();
        // names[0] exists for each type, since a type is only added together with its first
        // resource.
        const std::string where = "the directory of type " + sorted[type.names[0].first].type.Text();
        if (!CountsFit(type.namedNames, type.names.size(), where, error)) return false;
    }
    for (auto& type : plan.types) {
        for (auto& name : type.names) {
            name.directory = at;
            at += kDirectorySize + kEntrySize * name.count;
            if (!CountsFit(0, name.count, "the languages of " + sorted[name.first].name.Text(), error)) return false;
        }
    }
    plan.dataEntries = at;
    at += kDataEntrySize * sorted.size();
    for (auto& type : plan.types) {
        const ResourceKey& typeKey = sorted[type.names[0].first].type;
        // Each named entry gets a string of its own; a name used under two types is stored twice.
        if (!typeKey.name.empty()) type.string = at, at += 2 + 2 * typeKey.name.size();
        for (auto& name : type.names) {
            const ResourceKey& nameKey = sorted[name.first].name;
            if (!nameKey.name.empty()) name.string = at, at += 2 + 2 * nameKey.name.size();
        }
    }
    plan.stringsEnd = at;
    for (const Resource& r : sorted) {
        at = bytes::AlignUp(at, 8);
        plan.data.push_back(at);
        // Size() also counts spilled resources, whose data is empty, so no bytes have to be in
        // memory for the plan.
        at += r.Size();
    }
    plan.size = at;
    return true;
}

}  // namespace

// When neither of two resources comes before the other, they agree in type, name and language.
// ReadResourceTree finds duplicates that way.
bool ResourceBefore(const Resource& a, const Resource& b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.name != b.name) return a.name < b.name;
    return a.language < b.language;
}

std::string ResourceLabel(const ResourceKey& type, const ResourceKey& name, uint16_t language) {
    char lang[8];
    std::snprintf(lang, sizeof lang, "0x%04x", language);
    return type.Text() + "/" + name.Text() + "/" + lang;
}

bool ReadResourceTree(const TreeSource& source, std::vector<Resource>& out, std::string& error) {
    out.clear();
    TreeReader reader(source, out, error);
    if (!reader.Directory(0, 0, {}, {})) return false;
    std::stable_sort(out.begin(), out.end(), ResourceBefore);
    for (size_t i = 1; i < out.size(); ++i) {
        // After the sort equal resources are neighbours, so "not before" can only mean equal here.
        if (!ResourceBefore(out[i - 1], out[i])) {
            error = "resource " + ResourceLabel(out[i].type, out[i].name, out[i].language) + " appears twice";
            return false;
        }
    }
    return true;
}

// out receives the tree up to the first resource's data, alignment padding included. The caller
// has to put the bytes of resource i at layout.dataAt[i], counted from the section start. A
// refusal leaves out and layout as they were.
bool WriteResourceDirectory(const std::vector<Resource>& sorted, uint32_t sectionRva, std::vector<uint8_t>& out,
                            TreeLayout& layout, std::string& error) {
    TreePlan plan;
    if (!PlanTree(sorted, plan, error)) return false;
    // Offsets inside the tree have 31 bits; every data RVA must fit 32.
    if (plan.size > 0xFFFFFFFFu - sectionRva || plan.stringsEnd >= kHighBit || plan.size > out.max_size()) {
        error = "the resources (" + std::to_string(plan.size) + " bytes) do not fit a 32-bit image";
        return false;
    }
    // With no resources the plan is just the empty root directory, 16 bytes.
    const uint64_t head = plan.data.empty() ? plan.size : plan.data[0];
    // The zeros matter: fields not set below, such as the stamps and the last four bytes of a data
    // entry, keep them.
    out.assign(static_cast<size_t>(head), 0);
    auto directory = [&](uint64_t at, size_t named, size_t total) {
        bytes::Put16(out, static_cast<size_t>(at + 12), static_cast<uint16_t>(named));
        bytes::Put16(out, static_cast<size_t>(at + 14), static_cast<uint16_t>(total - named));
    };
    // Writes the 8-byte entry and, for a named key, the string it points to. string is ignored for
    // a number.
    auto entry = [&](uint64_t directoryAt, size_t index, const ResourceKey& key, uint64_t string, uint32_t target) {
        const auto at = static_cast<size_t>(directoryAt + kDirectorySize + kEntrySize * index);
        bytes::Put32(out, at, key.name.empty() ? key.id : kHighBit | static_cast<uint32_t>(string));
        bytes::Put32(out, at + 4, target);
        if (key.name.empty()) return;
        bytes::Put16(out, static_cast<size_t>(string), static_cast<uint16_t>(key.name.size()));
        for (size_t i = 0; i < key.name.size(); ++i)
            bytes::Put16(out, static_cast<size_t>(string + 2 + 2 * i), key.name[i]);
    };

    directory(0, plan.namedTypes, plan.types.size());
    for (size_t t = 0; t < plan.types.size(); ++t) {
        const auto& type = plan.types[t];
        const Resource& first = sorted[type.names[0].first];
        entry(0, t, first.type, type.string, kHighBit | static_cast<uint32_t>(type.directory));
        directory(type.directory, type.namedNames, type.names.size());
        for (size_t n = 0; n < type.names.size(); ++n) {
            const auto& name = type.names[n];
            entry(type.directory, n, sorted[name.first].name, name.string,
                  kHighBit | static_cast<uint32_t>(name.directory));
            directory(name.directory, 0, name.count);
            for (size_t l = 0; l < name.count; ++l) {
                const size_t index = name.first + l;
                // Data entries lie in the order of the list, one for each resource, so the list
                // index gives the place directly. The offset goes in without the high bit, which
                // marks the end of the descent.
                const uint64_t dataEntry = plan.dataEntries + kDataEntrySize * index;
                entry(name.directory, l, ResourceKey::Id(sorted[index].language), 0,
                      static_cast<uint32_t>(dataEntry));
            }
        }
    }
    for (size_t i = 0; i < sorted.size(); ++i) {
        const auto at = static_cast<size_t>(plan.dataEntries + kDataEntrySize * i);
        // For a section at 0x5000 and data at offset 104 (0x68) this stores 0x5068.
        bytes::Put32(out, at, sectionRva + static_cast<uint32_t>(plan.data[i]));
        bytes::Put32(out, at + 4, static_cast<uint32_t>(sorted[i].Size()));
        bytes::Put32(out, at + 8, sorted[i].codePage);
    }
    layout.dataAt = std::move(plan.data);
    layout.size = plan.size;
    return true;
}

}  // namespace detail
}  // namespace builder
