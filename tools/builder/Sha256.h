// SHA-256 (FIPS 180-4): the winget manifest names the published setup by
// this hash, and winget refuses a download whose hash differs. Our own code,
// so the builder needs no crypto library on either host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace builder {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of a message handed over in pieces of any size.
class Sha256Hasher {
public:
    Sha256Hasher() { Reset(); }
    void Update(const uint8_t* data, size_t size);
    // The digest of everything given since the start; the hasher is then
    // empty again, ready for the next message.
    Sha256Digest Final();

private:
    void Reset();
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_{};
    std::array<uint8_t, 64> block_{};
    size_t buffered_ = 0;  // bytes waiting in block_
    uint64_t length_ = 0;  // bytes given in all
};

Sha256Digest Sha256(const uint8_t* data, size_t size);

// "BA7816BF..." two capital hex digits a byte: the form winget writes.
std::string HexUpper(const uint8_t* data, size_t size);
inline std::string HexUpper(const Sha256Digest& digest) { return HexUpper(digest.data(), digest.size()); }

// The digest of a file read in pieces (the path as the C library opens it);
// false with the reason in error when it cannot be opened or read.
bool Sha256File(const std::string& path, Sha256Digest& digest, std::string& error);

}  // namespace builder
