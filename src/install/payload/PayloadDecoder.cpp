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

// One decoder a thread, kept from file to file: its window (up to 8 MB) is
// allocated once, where a new one for every file would have every page of it
// faulted in afresh, which cost more than the decoding itself.
struct ZstdDecoder {
    std::unique_ptr<ZSTD_DStream, FreeDStream> stream;
    std::unique_ptr<unsigned char[]> buffer;
    bool configured = false;

    // A stream of its own, ready for a new frame; false when out of memory
    // (the file is not put in place, as after any failed decode).
    bool Ready() {
        if (!stream) {
            stream.reset(ZSTD_createDStream());
            configured = stream && !ZSTD_isError(ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax,
                                                                         kZstdWindowLogMax));
        } else if (ZSTD_isError(ZSTD_DCtx_reset(stream.get(), ZSTD_reset_session_only))) {
            return false;
        }
        if (!buffer) buffer.reset(new (std::nothrow) unsigned char[kZstdOutputBlock]);
        return configured && buffer;
    }
};

ZstdDecoder& ThreadZstdDecoder() {
    thread_local ZstdDecoder decoder;
    return decoder;
}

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
    ZstdDecoder& decoder = ThreadZstdDecoder();
    if (!decoder.Ready()) return Decoded::Damaged;
    ZSTD_DStream* const stream = decoder.stream.get();
    unsigned char* const buffer = decoder.buffer.get();
    ZSTD_inBuffer in{data, size, 0};
    for (;;) {
        ZSTD_outBuffer out{buffer, kZstdOutputBlock, 0};
        const size_t left = ZSTD_decompressStream(stream, &out, &in);
        if (ZSTD_isError(left)) return Decoded::Damaged;
        if (out.pos > 0 && !sink.Put(buffer, out.pos)) return Decoded::Stopped;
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
