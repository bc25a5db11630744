// libFuzzer target for the payload decoder. Any byte sequence is fed in as a
// stream; the decoder must stay inside its memory and, when it finishes
// cleanly, the packer's encoder must write a stream that decodes the same.
//   run by hand: build/fuzz/tests/fuzz/huffman_decoder_fuzz tests/fuzz/corpus -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Huffman.h"
#include "HuffmanEncoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool Append(const unsigned char* data, int32_t count, void* context) {
    if (count < 0 || count > Huffman::kBufferSize) std::abort();
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), data, data + count);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes decoded;
    bool clean;
    {
        Huffman decoder(Append, &decoded);
        // Mixed feeding: single bytes with odd first bits, then blocks.
        size_t at = 0;
        if (size > 0) decoder.DecodeByte(data[at++], data[0] % 8);
        decoder.Decode(data + at, size - at);
        clean = decoder.Stopped() && !decoder.Corrupt();
    }
    if (!clean || size == 0 || data[0] % 8 != 7) return 0;

    Bytes stream, again;
    {
        HuffmanEncoder encoder(Append, &stream);
        encoder.Encode(decoded.data(), decoded.size());
    }
    {
        Huffman decoder(Append, &again);
        decoder.Decode(stream.data(), stream.size());
    }
    if (again != decoded) std::abort();
    return 0;
}
