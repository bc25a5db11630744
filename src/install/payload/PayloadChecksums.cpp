/*
 * Reads and writes a text table that gives the size and CRC-32 of the install list and of payloads
 * by id, with an optional codec word for each payload. Parse accepts one strict spelling and fills
 * the table completely or leaves it empty; Format writes that same spelling. PayloadSummer and
 * SumOf compute sums from actual bytes in the same PayloadSum form.
 */
#include "payload/PayloadChecksums.h"

#include <zlib.h>

#include <cstdio>
#include <sstream>

namespace install {
namespace {

constexpr const char* kHeader = "kelvo-checksums 1";

// zlib takes at most a uInt at a time.
uint32_t Crc(uint32_t crc, const unsigned char* data, size_t size) {
    // Each piece continues from the previous CRC, so the split does not change the result:
    // 0x50000000 bytes go as 0x40000000, then 0x10000000. With size 0 the crc comes back
    // unchanged.
    while (size > 0) {
        const uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, data, piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

bool ParseDecimal(const std::string& word, uint64_t max, uint64_t& value) {
    if (word.empty() || word.size() > 20) return false;
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value never passes max or wraps. With max 65535 and value
        // 6553, digit 5 passes (65530 / 10 = 6553) but digit 6 fails (65529 / 10 = 6552). max must
        // be at least 9, or the subtraction could wrap.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

bool ParseHex32(const std::string& word, uint32_t& value) {
    // Exactly eight lowercase digits, the form Format's %08x produces.
    if (word.size() != 8) return false;
    value = 0;
    for (const char c : word) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

bool ParseSum(const std::string& size, const std::string& crc, PayloadSum& sum) {
    return ParseDecimal(size, UINT64_MAX, sum.size) && ParseHex32(crc, sum.crc);
}

}  // namespace

// Huffman has no word of its own: a line without a codec word means Huffman, and ParseCodecWord
// does not accept an empty one.
const char* CodecWord(Codec codec) { return codec == Codec::Zstd ? "zstd" : ""; }

bool ParseCodecWord(const std::string& word, Codec& codec) {
    if (word == "zstd") return codec = Codec::Zstd, true;
    return false;
}

void PayloadSummer::Add(const unsigned char* data, size_t size) {
    // Continues from the stored CRC, so adding data in several calls gives the same sum as adding
    // it all at once.
    sum_.crc = Crc(sum_.crc, data, size);
    sum_.size += size;
}

PayloadSum SumOf(const unsigned char* data, size_t size) {
    PayloadSummer summer;
    summer.Add(data, size);
    return summer.Sum();
}

bool PayloadChecksums::Parse(const char* text, size_t size) {
    list_.reset();
    payloads_.clear();
    // Parsed into a separate object, so a failure on a late line leaves this table empty instead
    // of partly filled.
    PayloadChecksums read;
    if (!read.ParseInto(text, size)) return false;
    *this = std::move(read);
    return true;
}

bool PayloadChecksums::ParseInto(const char* text, size_t size) {
    const std::string all(text, size);
    // Every line ends in '\n': a cut table is refused, not half read.
    if (all.empty() || all.back() != '\n') return false;
    std::istringstream lines(all);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, sizeWord, crcWord, codecWord, extra;
        if (!(words >> key >> sizeWord >> crcWord) || (words >> codecWord && words >> extra)) return false;
        // Exactly one space between words: the table is ours, never hand-made.
        if (line != key + ' ' + sizeWord + ' ' + crcWord + (codecWord.empty() ? "" : ' ' + codecWord)) return false;
        PayloadSum sum;
        if (!ParseSum(sizeWord, crcWord, sum)) return false;
        Codec codec = Codec::Huffman;
        // The list line takes no codec word.
        if (!codecWord.empty() && (key == "list" || !ParseCodecWord(codecWord, codec))) return false;
        if (key == "list") {
            if (list_) return false;
            list_ = sum;
            continue;
        }
        uint64_t id = 0;
        // Refusing a leading zero gives each id a single spelling: "201" is accepted, "0201" is
        // not.
        if (!ParseDecimal(key, 0xFFFF, id) || id == 0 || key[0] == '0') return false;
        // emplace reports an id already present, so a duplicate line fails the parse.
        if (!payloads_.emplace(static_cast<uint16_t>(id), Payload{sum, codec}).second) return false;
    }
    // The list line is mandatory, though it may stand anywhere after the header.
    return list_.has_value();
}

std::string PayloadChecksums::Format() const {
    std::string text = std::string(kHeader) + "\n";
    // The longest line, a five-digit id with a twenty-digit size, eight hex digits and "zstd",
    // takes 41 characters with its newline.
    char line[64];
    if (list_) {
        std::snprintf(line, sizeof line, "list %llu %08x\n", static_cast<unsigned long long>(list_->size),
                      static_cast<unsigned>(list_->crc));
        text += line;
    }
    for (const auto& [id, payload] : payloads_) {
        const char* word = CodecWord(payload.codec);
        std::snprintf(line, sizeof line, "%u %llu %08x%s%s\n", static_cast<unsigned>(id),
                      static_cast<unsigned long long>(payload.sum.size), static_cast<unsigned>(payload.sum.crc),
                      *word ? " " : "", word);
        text += line;
    }
    return text;
}

const PayloadSum* PayloadChecksums::Find(uint16_t id) const {
    const auto found = payloads_.find(id);
    // The pointer refers into this table, so a later Parse on it leaves the pointer dangling.
    return found == payloads_.end() ? nullptr : &found->second.sum;
}

Codec PayloadChecksums::CodecOf(uint16_t id) const {
    const auto found = payloads_.find(id);
    // An unknown id gives the same answer as a Huffman payload; Find tells the two apart.
    return found == payloads_.end() ? Codec::Huffman : found->second.codec;
}

}  // namespace install
