// Every payload codec through the one decode entry the installer uses:
// what the builder's encoder writes comes back byte for byte, in bounded
// blocks; a zstd stream that is cut, changed, followed by anything, or not
// one of ours is damaged; a sink that says stop stops the decoding.
#include <gtest/gtest.h>
// The frame header reader, to see what the builder's frames ask of the installer.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PayloadEncoder.h"
#include "PayloadFile.h"
#include "payload/PayloadDecoder.h"

using Bytes = std::vector<unsigned char>;
using install::Codec;
using install::Decoded;

namespace {

struct Collect : install::DecodeSink {
    bool Put(const unsigned char* data, size_t size) override {
        out.insert(out.end(), data, data + size);
        largest = std::max(largest, size);
        ++calls;
        return calls < stopAfter;
    }
    Bytes out;
    size_t largest = 0;
    size_t calls = 0;
    size_t stopAfter = SIZE_MAX;
};

const char* Name(Codec codec) { return codec == Codec::Zstd ? "zstd" : "huffman"; }

Bytes Random(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& v : b) v = static_cast<unsigned char>(rng());
    return b;
}

// Compressible: few distinct values, repeats far apart (beyond the window
// when the input is larger than 8 MB).
Bytes Skewed(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> g(0.5);
    Bytes b(size);
    for (auto& v : b) v = static_cast<unsigned char>(g(rng));
    return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Decoded Decode(Codec codec, const Bytes& stream, Collect& sink) {
    return install::DecodePayload(codec, stream.data(), stream.size(), sink);
}

TEST(PayloadDecoder, EveryCodecRoundTrips) {
    const struct {
        const char* name;
        Bytes data;
    } inputs[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"a short text", Text("Kelvo Setup: what goes in comes out.\n")},
        {"9 MB compressible, past the zstd window", Skewed(9u << 20, 1)},
        {"3 MB incompressible", Random(3u << 20, 2)},
    };
    for (const Codec codec : {Codec::Huffman, Codec::Zstd}) {
        for (const auto& in : inputs) {
            const Bytes stream = packer::CompressBytes(in.data.data(), in.data.size(), codec);
            Collect sink;
            EXPECT_EQ(Decode(codec, stream, sink), Decoded::Complete) << Name(codec) << ", " << in.name;
            EXPECT_EQ(sink.out.size(), in.data.size()) << Name(codec) << ", " << in.name;
            EXPECT_TRUE(sink.out == in.data) << Name(codec) << ", " << in.name;
            if (codec == Codec::Zstd) {
                EXPECT_LE(sink.largest, install::kZstdOutputBlock) << in.name << ": memory must stay bounded";
            }
        }
    }
}

// The builder's frames fit the installer's window, carry their size and a
// checksum (so that a changed byte is found by the decoder itself).
TEST(PayloadDecoder, ZstdFramesAreWhatTheInstallerAccepts) {
    const Bytes data = Skewed(9u << 20, 3);
    const Bytes stream = packer::CompressBytes(data.data(), data.size(), Codec::Zstd);
    ZSTD_frameHeader header{};
    ASSERT_EQ(ZSTD_getFrameHeader(&header, stream.data(), stream.size()), 0u);
    EXPECT_LE(header.windowSize, 1ull << install::kZstdWindowLogMax);
    EXPECT_EQ(header.frameContentSize, data.size());
    EXPECT_EQ(header.checksumFlag, 1u);
    EXPECT_LT(stream.size(), data.size() / 2) << "level and window must still compress";
}

Bytes ZstdWithWindowLog(const Bytes& data, int windowLog) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1);
    Bytes out(ZSTD_compressBound(data.size()));
    const size_t n = ZSTD_compress2(cctx, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(cctx);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

TEST(PayloadDecoder, ADamagedZstdStreamIsDamaged) {
    const Bytes data = Skewed(1u << 20, 4);
    const Bytes good = packer::CompressBytes(data.data(), data.size(), Codec::Zstd);
    ASSERT_GT(good.size(), 64u);
    const auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)); };
    const auto flipped = [&](size_t at) {
        Bytes b = good;
        b[at] ^= 0x10;
        return b;
    };
    const auto plus = [&](const Bytes& tail) {
        Bytes b = good;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // A skippable frame is a frame too, but carries no file.
    const Bytes skippable = {0x50, 0x2A, 0x4D, 0x18, 4, 0, 0, 0, 'k', 'e', 'l', 'v'};
    const Bytes big = Skewed(9u << 20, 5);
    const struct {
        std::string name;
        Bytes stream;
    } cases[] = {
        {"empty", {}},
        {"the magic number alone", cut(4)},
        {"the frame header alone", cut(12)},
        {"cut in the middle", cut(good.size() / 2)},
        {"the checksum cut off", cut(good.size() - 4)},
        {"the last byte cut off", cut(good.size() - 1)},
        {"a byte changed in the header", flipped(5)},
        {"a byte changed in the middle", flipped(good.size() / 2)},
        {"a byte changed in the checksum", flipped(good.size() - 2)},
        {"a byte after the frame", plus({0})},
        {"a second frame after it", plus(good)},
        {"a skippable frame after it", plus(skippable)},
        {"a skippable frame alone", skippable},
        {"our Huffman stream", packer::CompressBytes(data.data(), data.size(), Codec::Huffman)},
        {"a window of 16 MB", ZstdWithWindowLog(big, 24)},
    };
    for (const auto& c : cases) {
        Collect sink;
        EXPECT_EQ(Decode(Codec::Zstd, c.stream, sink), Decoded::Damaged) << c.name;
    }
    // The same 9 MB within 8 MB of window is fine: it is the window that is refused.
    Collect sink;
    EXPECT_EQ(Decode(Codec::Zstd, ZstdWithWindowLog(big, 23), sink), Decoded::Complete);
    EXPECT_TRUE(sink.out == big);
}

TEST(PayloadDecoder, ASinkThatSaysStopStopsIt) {
    const Bytes data = Skewed(4u << 20, 6);
    for (const Codec codec : {Codec::Huffman, Codec::Zstd}) {
        const Bytes stream = packer::CompressBytes(data.data(), data.size(), codec);
        for (const size_t stopAfter : {size_t{1}, size_t{3}}) {
            Collect sink;
            sink.stopAfter = stopAfter;
            EXPECT_EQ(Decode(codec, stream, sink), Decoded::Stopped) << Name(codec) << ", stop at " << stopAfter;
            EXPECT_EQ(sink.calls, stopAfter) << Name(codec) << ": nothing more is put after the stop";
            EXPECT_LT(sink.out.size(), data.size()) << Name(codec);
        }
    }
}

}  // namespace
