// libFuzzer target for the one decode entry of every payload codec. The
// first byte picks the codec, the rest is the stream. Decoding must stay
// inside its memory, hand the sink blocks of at most the codec's size, and
// never put after the sink said stop; a stream that decodes completely
// must decode the same once the builder's encoder has written it anew.
//   run by hand: build/fuzz/tests/fuzz/payload_decoder_fuzz tests/fuzz/payload-corpus -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PayloadEncoder.h"
#include "PayloadFile.h"
#include "payload/PayloadDecoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Checked : install::DecodeSink {
    explicit Checked(size_t stopAt) : stopAt_(stopAt) {}
    bool Put(const unsigned char* data, size_t size) override {
        if (stopped_ || size == 0 || size > install::kZstdOutputBlock) std::abort();
        out.insert(out.end(), data, data + size);
        stopped_ = out.size() >= stopAt_;
        return !stopped_;
    }
    Bytes out;

private:
    size_t stopAt_;
    bool stopped_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const install::Codec codec = data[0] & 1 ? install::Codec::Zstd : install::Codec::Huffman;
    const unsigned char* stream = data + 1;
    const size_t length = size - 1;

    Checked whole(SIZE_MAX);
    const install::Decoded result = install::DecodePayload(codec, stream, length, whole);
    if (result == install::Decoded::Stopped) std::abort();
    if (result != install::Decoded::Complete) return 0;

    // A sink that stops halfway gets no more, and the decoder says so.
    if (!whole.out.empty()) {
        Checked half(whole.out.size() / 2 + 1);
        if (install::DecodePayload(codec, stream, length, half) != install::Decoded::Stopped) std::abort();
    }

    const Bytes again = packer::CompressBytes(whole.out.data(), whole.out.size(), codec);
    Checked back(SIZE_MAX);
    if (install::DecodePayload(codec, again.data(), again.size(), back) != install::Decoded::Complete ||
        back.out != whole.out)
        std::abort();
    return 0;
}
