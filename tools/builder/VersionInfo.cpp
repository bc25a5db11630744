/*
 * Builds a version resource as a tree of blocks in memory and flattens it to bytes, and walks such
 * bytes again to collect the texts. On the way out, VersionInfo nests Block values and Emit writes
 * them depth first. On the way in, ReadBlock checks one block against the end of its parent, and
 * ReadVersionStrings steps from sibling to sibling by the ends it returns. The two directions
 * share the layout but no state.
 */
#include "VersionInfo.h"

#include <algorithm>
#include <cstdio>

#include "Bytes.h"
#include "Utf16.h"

namespace builder {
namespace {

using bytes::Append16;
using bytes::Append32;
using bytes::Get16;

constexpr uint16_t kBinary = 0;
constexpr uint16_t kText = 1;

struct Block {
    std::u16string key;
    // Blocks that only hold children keep these defaults: text type, value length 0.
    uint16_t type = kText;
    uint16_t valueLength = 0;
    std::vector<uint8_t> value;
    std::vector<Block> children;
};

// False when the block passes the 16-bit wLength.
bool Emit(const Block& block, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    Append16(out, 0);  // wLength, known at the end
    Append16(out, block.valueLength);
    Append16(out, block.type);
    for (char16_t c : block.key) Append16(out, c);
    Append16(out, 0);
    // Padding counts from the start of out, so the root must be emitted into an empty vector. Key
    // "A" with value "B": 6 header bytes and 4 of key make 10, padded to 12; 4 of value give
    // wLength 16.
    if (!block.value.empty() || !block.children.empty()) bytes::PadTo(out, 4);
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const Block& child : block.children) {
        // The parent pads before a child, so the gap counts in the parent's length and not in the
        // previous child's.
        bytes::PadTo(out, 4);
        if (!Emit(child, out)) return false;
    }
    if (out.size() - start > 0xFFFF) return false;
    bytes::Put16(out, start, static_cast<uint16_t>(out.size() - start));
    return true;
}

Block Text(const std::string& key, const std::string& value) {
    Block block;
    block.key = Utf16FromUtf8(key);
    const std::u16string text = Utf16FromUtf8(value);
    // The clamp only keeps the cast from wrapping: a text that long takes over 0xFFFF bytes, and
    // Emit refuses the block.
    block.valueLength = static_cast<uint16_t>(std::min<size_t>(text.size() + 1, 0xFFFF));
    for (char16_t c : text) Append16(block.value, c);
    Append16(block.value, 0);
    return block;
}

// One block of a VS_VERSIONINFO read in place; offsets from the data start.
struct BlockView {
    size_t end = 0;  // start + wLength
    uint16_t valueLength = 0;
    size_t value = 0;  // where the value starts, after the key's padding
    std::u16string key;
};

size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

bool ReadBlock(const std::vector<uint8_t>& data, size_t at, size_t limit, BlockView& block) {
    // Comparing at with limit first keeps the unsigned subtraction from wrapping.
    if (at > limit || limit - at < 6) return false;
    const size_t length = Get16(data, at);
    if (length < 6 || length > limit - at) return false;
    block.end = at + length;
    block.valueLength = Get16(data, at + 2);
    block.key.clear();
    size_t next = at + 6;
    for (;; next += 2) {
        if (next + 2 > block.end) return false;  // a key without its zero
        const char16_t c = Get16(data, next);
        if (c == 0) break;
        block.key += c;
    }
    // Rounding up can put this past block.end when no value follows the key, so callers compare
    // the two before reading.
    block.value = Align4(next + 2);
    return true;
}

}  // namespace

std::vector<uint8_t> VersionInfo(const VersionFields& fields) {
    Block root;
    root.key = u"VS_VERSION_INFO";
    root.type = kBinary;
    const auto ms = [](uint16_t high, uint16_t low) { return static_cast<uint32_t>(high) << 16 | low; };
    const uint32_t fixed[13] = {
        0xFEEF04BD,  // signature
        0x00010000,  // structure version 1.0
        ms(fields.numbers[0], fields.numbers[1]), ms(fields.numbers[2], fields.numbers[3]),  // file version
        ms(fields.numbers[0], fields.numbers[1]), ms(fields.numbers[2], fields.numbers[3]),  // product version
        0x3F,        // VS_FFI_FILEFLAGSMASK
        0,           // no flags
        0x00040004,  // VOS_NT_WINDOWS32
        fields.fileType,
        0,           // VFT2_UNKNOWN
        0, 0,        // no file date
    };
    for (uint32_t v : fixed) Append32(root.value, v);
    // 13 numbers of 4 bytes: 52, in bytes because the value is binary.
    root.valueLength = static_cast<uint16_t>(root.value.size());

    char tableName[9];
    // Two 16-bit numbers take at most 4 hex digits each, so 8 and the closing zero fill the buffer
    // exactly.
    std::snprintf(tableName, sizeof tableName, "%04x%04x", fields.language, fields.codePage);
    Block table;
    table.key = Utf16FromUtf8(tableName);
    for (const auto& [key, value] : fields.strings) table.children.push_back(Text(key, value));
    Block stringInfo;
    stringInfo.key = u"StringFileInfo";
    stringInfo.children.push_back(std::move(table));

    Block translation;
    translation.key = u"Translation";
    translation.type = kBinary;
    Append16(translation.value, fields.language);
    Append16(translation.value, fields.codePage);
    translation.valueLength = static_cast<uint16_t>(translation.value.size());
    Block varInfo;
    varInfo.key = u"VarFileInfo";
    varInfo.children.push_back(std::move(translation));

    root.children.push_back(std::move(stringInfo));
    root.children.push_back(std::move(varInfo));
    std::vector<uint8_t> out;
    // An empty result means some block outgrew its 16-bit length; the partial bytes are dropped.
    if (!Emit(root, out)) return {};
    return out;
}

bool ReadVersionStrings(const std::vector<uint8_t>& data, std::vector<std::pair<std::string, std::string>>& strings) {
    strings.clear();
    BlockView root;
    if (!ReadBlock(data, 0, data.size(), root) || root.key != u"VS_VERSION_INFO") return false;
    if (root.value > root.end || root.valueLength > root.end - root.value) return false;

    // Children start on 4-byte boundaries; each is at least 6 bytes long, so
    // every walk below moves on.
    BlockView info;
    for (size_t at = Align4(root.value + root.valueLength); at < root.end; at = Align4(info.end)) {
        if (!ReadBlock(data, at, root.end, info)) return false;
        // Other children, such as VarFileInfo, are stepped over, so their order does not matter.
        if (info.key != u"StringFileInfo") continue;
        const size_t tableAt = Align4(info.value);
        if (tableAt >= info.end) return true;  // no table at all
        BlockView table;
        if (!ReadBlock(data, tableAt, info.end, table)) return false;
        BlockView text;
        for (size_t t = Align4(table.value); t < table.end; t = Align4(text.end)) {
            // On this failure the texts read so far stay in strings.
            if (!ReadBlock(data, t, table.end, text)) return false;
            // The value runs to the block's end, up to its first zero; that
            // reads windres (which counts units) and writers that count bytes.
            std::u16string value;
            for (size_t v = text.value; v + 2 <= text.end; v += 2) {
                const char16_t c = Get16(data, v);
                if (c == 0) break;
                value += c;
            }
            strings.emplace_back(Utf8FromUtf16(text.key), Utf8FromUtf16(value));
        }
        return true;
    }
    // A well-formed resource without StringFileInfo succeeds with no texts.
    return true;
}

}  // namespace builder
