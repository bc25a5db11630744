// One payload stream decoded, whatever its codec, into a sink. The install
// run, the builder's verify and list, and the packer all decode through
// here, so a codec is added in one place. No Windows here.
#pragma once

#include <cstddef>

#include "payload/PayloadChecksums.h"

namespace install {

class DecodeSink {
public:
    // The next decoded bytes, in order; false stops the decoding.
    virtual bool Put(const unsigned char* data, size_t size) = 0;

protected:
    ~DecodeSink() = default;
};

enum class Decoded {
    Complete,  // the stream ended where its codec says it ends
    Damaged,   // cut short, malformed, or not of this codec
    Stopped,   // the sink said stop
};

// Zstd: the largest window a payload may ask for (8 MB), and the block in
// which decoded bytes go to the sink. The builder encodes within the window.
constexpr int kZstdWindowLogMax = 23;
constexpr size_t kZstdOutputBlock = 128 * 1024;

Decoded DecodePayload(Codec codec, const unsigned char* data, size_t size, DecodeSink& sink);

}  // namespace install
