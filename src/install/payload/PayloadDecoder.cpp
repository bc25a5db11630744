#include "payload/PayloadDecoder.h"

#include "payload/Huffman.h"

namespace install {
namespace {

struct SinkState {
    DecodeSink* sink;
    bool stopped = false;
};

bool PutToSink(const unsigned char* data, int32_t count, void* context) {
    auto* state = static_cast<SinkState*>(context);
    if (count > 0 && !state->stopped && !state->sink->Put(data, static_cast<size_t>(count))) state->stopped = true;
    return !state->stopped;
}

// In pieces, so that a sink's stop ends the work early; large ones, since
// each piece's last few bits are read one at a time.
Decoded DecodeHuffman(const unsigned char* data, size_t size, DecodeSink& sink) {
    constexpr size_t kPiece = 64 * 1024;
    SinkState state{&sink};
    bool ended, corrupt;
    {
        Huffman coder(&PutToSink, &state);
        for (size_t at = 0; at < size && !coder.Stopped() && !state.stopped;) {
            const size_t piece = size - at < kPiece ? size - at : kPiece;
            coder.Decode(data + at, piece);
            at += piece;
        }
        ended = coder.Stopped();
        corrupt = coder.Corrupt();
    }  // the coder's last block goes out here
    if (state.stopped) return Decoded::Stopped;
    return ended && !corrupt ? Decoded::Complete : Decoded::Damaged;
}

}  // namespace

Decoded DecodePayload(Codec codec, const unsigned char* data, size_t size, DecodeSink& sink) {
    switch (codec) {
        case Codec::Huffman:
            return DecodeHuffman(data, size, sink);
        case Codec::Zstd:
            break;
    }
    return Decoded::Damaged;
}

}  // namespace install
