// The table of what every payload must decode to, stored by the packer in a
// resource of its own beside the payloads (whose streams stay as they are):
// the size and CRC-32 of each file's original bytes, and of the install file
// list. CRC-32 because damage in transit is what it guards against (a
// tampered installer fails its signature instead), zlib already carries a
// fast one, and it catches every burst of up to 32 bits. No Windows here.
//
//   kelvo-checksums 1
//   list 2417 5d1c0a9e
//   201 52224 0c3f96d1          payload resource id, size, CRC-32 (hex)
//   202 91136 7a0be413 zstd     a fourth word names the payload's codec;
//                               without one it is our adaptive Huffman
// The codec is read here, before any decoding: a word the installer does not
// know makes the table, and so the installer, damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace install {

enum class Codec : uint8_t { Huffman, Zstd };

// "zstd" for Zstd; the Huffman codec has no word (the table omits it).
const char* CodecWord(Codec codec);
bool ParseCodecWord(const std::string& word, Codec& codec);

struct PayloadSum {
    uint64_t size = 0;
    uint32_t crc = 0;
    bool operator==(const PayloadSum& o) const { return size == o.size && crc == o.crc; }
};

// Running size and CRC-32 of bytes as they come.
class PayloadSummer {
public:
    void Add(const unsigned char* data, size_t size);
    PayloadSum Sum() const { return sum_; }

private:
    PayloadSum sum_;
};

PayloadSum SumOf(const unsigned char* data, size_t size);

class PayloadChecksums {
public:
    // False for anything but a whole, well-formed table: a damaged table
    // is a damaged installer.
    bool Parse(const char* text, size_t size);
    std::string Format() const;

    void SetList(PayloadSum sum) { list_ = sum; }
    void Set(uint16_t id, PayloadSum sum, Codec codec = Codec::Huffman) { payloads_[id] = {sum, codec}; }
    const std::optional<PayloadSum>& List() const { return list_; }
    const PayloadSum* Find(uint16_t id) const;
    // Huffman for an id the table does not hold.
    Codec CodecOf(uint16_t id) const;

private:
    bool ParseInto(const char* text, size_t size);

    struct Payload {
        PayloadSum sum;
        Codec codec = Codec::Huffman;
    };
    std::optional<PayloadSum> list_;
    std::map<uint16_t, Payload> payloads_;
};

}  // namespace install
