/*
 * Computes SHA-256 over memory or a file and writes bytes as capital hex. Update cuts the input
 * into 64-byte blocks, holding an unfinished one in block_, and Compress folds each block into
 * state_. Final sends the padding through Update as well, reads the digest out of state_ and
 * resets the hasher. The one-shot function and the file reader both drive a local hasher this way,
 * so memory and file input share one path.
 */
#include "Sha256.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace builder {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes (FIPS 180-4, 4.2.2).
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256Hasher::Reset() {
    // The square roots of the first 8 primes (FIPS 180-4, 5.3.3).
    state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    buffered_ = 0;
    length_ = 0;
}

// Reads exactly 64 bytes at block. The sums rely on uint32_t wrapping modulo 2^32.
void Sha256Hasher::Compress(const uint8_t* block) {
    uint32_t w[64];
    // Big-endian on any host: bytes 61 62 63 80 give 0x61626380. Widening first keeps the shift by
    // 24 out of a signed int.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
               uint32_t{block[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value, so e must be set
        // before d is overwritten, and a comes last.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256Hasher::Update(const uint8_t* data, size_t size) {
    length_ += size;
    while (size > 0) {
        // Only with block_ empty; otherwise these bytes would be hashed ahead of the waiting ones.
        if (buffered_ == 0 && size >= block_.size()) {
            // Whole blocks straight from the caller's buffer.
            Compress(data);
            data += block_.size();
            size -= block_.size();
            continue;
        }
        // With 10 bytes waiting and 100 given, 54 complete the block and the other 46 wait in
        // block_.
        const size_t take = std::min(size, block_.size() - buffered_);
        std::memcpy(block_.data() + buffered_, data, take);
        buffered_ += take;
        data += take;
        size -= take;
        if (buffered_ == block_.size()) {
            Compress(block_.data());
            buffered_ = 0;
        }
    }
}

Sha256Digest Sha256Hasher::Final() {
    // A 1 bit, zeros up to 8 bytes short of a block's end, then the length
    // in bits, big-endian (FIPS 180-4, 5.1.1).
    const uint64_t bits = length_ * 8;
    uint8_t pad[72] = {0x80};
    // Update leaves buffered_ below 64. With 3 waiting, 53 + 8 bytes fill the block; with 60, the
    // length no longer fits, so 60 + 8 bytes run to the end of a second one.
    const size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i) pad[zeros + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // This raises length_ too, so bits had to be taken before it. It ends on a block boundary,
    // leaving nothing waiting.
    Update(pad, zeros + 8);
    Sha256Digest digest;
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    Reset();
    return digest;
}

Sha256Digest Sha256(const uint8_t* data, size_t size) {
    Sha256Hasher hasher;
    hasher.Update(data, size);
    return hasher.Final();
}

std::string HexUpper(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 0xF];
    }
    return hex;
}

bool Sha256File(const std::string& path, Sha256Digest& digest, std::string& error) {
    // By its UTF-8 name: on Windows the stream opens the UTF-16 one.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    Sha256Hasher hasher;
    std::vector<char> piece(size_t{1} << 20);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read may be short and set the fail bit, yet its bytes count; gcount may also be
        // 0, which Update ignores.
        hasher.Update(reinterpret_cast<const uint8_t*>(piece.data()), static_cast<size_t>(in.gcount()));
    }
    // Only reaching the end of the file counts as success; on failure digest stays untouched.
    if (in.bad() || !in.eof()) {
        error = "cannot read " + path;
        return false;
    }
    digest = hasher.Final();
    return true;
}

}  // namespace builder
