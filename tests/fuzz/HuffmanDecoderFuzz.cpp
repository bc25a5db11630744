// libFuzzer target for the payload decoder. Any byte sequence is fed in as a
// stream; the decoder must stay inside its memory, the bulk decoder must agree
// with the bit-by-bit one, and when the stream ends cleanly the packer's
// encoder must write a stream that decodes the same.
//   run by hand: build/fuzz/tests/fuzz/huffman_decoder_fuzz tests/fuzz/corpus -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "payload/Huffman.h"
#include "HuffmanEncoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool Append(const unsigned char* data, int32_t count, void* context) {
    if (count < 0 || count > Huffman::kBufferSize) std::abort();
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), data, data + count);
    return true;
}

struct Decoded {
    Bytes bytes;
    bool stopped = false;
    bool corrupt = false;
    bool operator==(const Decoded& o) const {
        return bytes == o.bytes && stopped == o.stopped && corrupt == o.corrupt;
    }
};

// chunk 0: one DecodeByte per byte; otherwise Decode in chunks of that size.
Decoded Decode(const uint8_t* data, size_t size, size_t chunk) {
    Decoded out;
    {
        Huffman decoder(Append, &out.bytes);
        if (chunk == 0) {
            for (size_t i = 0; i < size; ++i) decoder.DecodeByte(data[i], 7);
        } else {
            for (size_t at = 0; at < size; at += chunk)
                decoder.Decode(data + at, size - at < chunk ? size - at : chunk);
        }
        out.stopped = decoder.Stopped();
        out.corrupt = decoder.Corrupt();
    }  // the final flush
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Decoded reference = Decode(data, size, 0);
    const size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
    if (!(Decode(data, size, size + 1) == reference) || !(Decode(data, size, chunk) == reference))
        std::abort();
    if (!reference.stopped || reference.corrupt) return 0;

    Bytes stream;
    {
        HuffmanEncoder encoder(Append, &stream);
        encoder.Encode(reference.bytes.data(), reference.bytes.size());
    }
    if (Decode(stream.data(), stream.size(), stream.size() + 1).bytes != reference.bytes) std::abort();
    return 0;
}
