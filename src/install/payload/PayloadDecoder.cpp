#include "payload/PayloadDecoder.h"

#include <zstd.h>

#include <cstring>
#include <memory>
#include <new>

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

struct FreeDStream {
    void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
};

// The builder writes each file as one zstd frame with a content checksum.
// Anything else is refused: a second frame or bytes after the first, a
// skippable frame, a frame cut short, or one asking for a window over
// kZstdWindowLogMax (8 MB), which would cost the setup that much memory.
// Output goes out through a fixed buffer, so memory stays bounded whatever
// the file's size.
Decoded DecodeZstd(const unsigned char* data, size_t size, DecodeSink& sink) {
    constexpr unsigned char kMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};  // ZSTD_MAGICNUMBER, little-endian
    if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) return Decoded::Damaged;
    // The checksum covers the content, not the header: a size in the header
    // that disagrees with what came out is damage too.
    const unsigned long long declared = ZSTD_getFrameContentSize(data, size);
    if (declared == ZSTD_CONTENTSIZE_ERROR) return Decoded::Damaged;
    unsigned long long total = 0;
    const std::unique_ptr<ZSTD_DStream, FreeDStream> stream(ZSTD_createDStream());
    if (!stream || ZSTD_isError(ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax)))
        return Decoded::Damaged;
    // Out of memory ends the file as any failed decode does: it is not put in place.
    const std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kZstdOutputBlock]);
    if (!buffer) return Decoded::Damaged;
    ZSTD_inBuffer in{data, size, 0};
    for (;;) {
        ZSTD_outBuffer out{buffer.get(), kZstdOutputBlock, 0};
        const size_t left = ZSTD_decompressStream(stream.get(), &out, &in);
        if (ZSTD_isError(left)) return Decoded::Damaged;
        if (out.pos > 0 && !sink.Put(buffer.get(), out.pos)) return Decoded::Stopped;
        total += out.pos;
        // 0: the frame is complete and all of it has gone out.
        if (left == 0)
            return in.pos == in.size && (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == total) ? Decoded::Complete
                                                                                                 : Decoded::Damaged;
        // Nothing more to read and nothing more held back: cut short.
        if (in.pos == in.size && out.pos < out.size) return Decoded::Damaged;
    }
}

}  // namespace

Decoded DecodePayload(Codec codec, const unsigned char* data, size_t size, DecodeSink& sink) {
    switch (codec) {
        case Codec::Huffman:
            return DecodeHuffman(data, size, sink);
        case Codec::Zstd:
            return DecodeZstd(data, size, sink);
    }
    return Decoded::Damaged;
}

}  // namespace install
