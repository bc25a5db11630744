// One payload stream encoded, whatever its codec: bytes go in as they are
// read, the stream comes out in blocks through the output callback. The
// decoding side of every codec is install::DecodePayload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "payload/Huffman.h"
#include "payload/PayloadChecksums.h"

namespace packer {

// Zstd as the builder writes it: level 6 with a window of at most 8 MB
// (the installer refuses larger ones), and a content checksum, so that a
// damaged frame is found by the decoder itself. On Wine's 667 MB of DLLs,
// level 6 makes 0.277 of the product at twice level 3's time; levels 9 and
// 12 save under 1 % more at 2.5 and 9 times level 6's (bench/README.md,
// "The codec's level").
constexpr int kZstdLevel = 6;

// The name a kept payload file ends in: ".huf" or ".zst".
inline const char* PayloadExtension(install::Codec codec) {
    return codec == install::Codec::Zstd ? ".zst" : ".huf";
}

class PayloadEncoder {
public:
    // size: the number of bytes that will be added (zstd records it in the
    // frame, and a small file then needs a window of its own size only).
    PayloadEncoder(install::Codec codec, uint64_t size, OutputCallback output, void* context,
                   int zstdLevel = kZstdLevel);
    ~PayloadEncoder();
    PayloadEncoder(const PayloadEncoder&) = delete;
    PayloadEncoder& operator=(const PayloadEncoder&) = delete;

    // False with a reason once the encoder has failed (out of memory, more
    // or fewer bytes than promised); later calls do nothing.
    bool Add(const unsigned char* data, size_t size, std::string& error);
    // Writes the end of the stream.
    bool Finish(std::string& error);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace packer
