// The payload coder's format, byte for byte, and the decoder's edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/Huffman.h"
#include "HuffmanEncoder.h"
#include "PayloadFile.h"
#include "TestFiles.h"

using testing_support::Hex;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Records every call of the output function.
struct Recorder {
    Bytes bytes;
    std::vector<int32_t> counts;

    static bool Write(const unsigned char* data, int32_t count, void* context) {
        auto* self = static_cast<Recorder*>(context);
        self->bytes.insert(self->bytes.end(), data, data + count);
        self->counts.push_back(count);
        return true;
    }
};

struct DecodeResult {
    Recorder out;
    bool stopped = false;
    bool corrupt = false;
};

// Feeds the stream in chunks of chunkSize bytes (0: one DecodeByte per byte).
DecodeResult Decode(const Bytes& stream, size_t chunkSize = 0) {
    DecodeResult result;
    {
        Huffman decoder(Recorder::Write, &result.out);
        if (chunkSize == 0) {
            for (unsigned char b : stream) EXPECT_EQ(decoder.DecodeByte(b, 7), 0);
        } else {
            for (size_t at = 0; at < stream.size(); at += chunkSize)
                decoder.Decode(stream.data() + at, std::min(chunkSize, stream.size() - at));
        }
        result.stopped = decoder.Stopped();
        result.corrupt = decoder.Corrupt();
    }
    return result;
}

Bytes Encode(const Bytes& data) { return packer::CompressBytes(data.data(), data.size()); }

// Sees the model's leaves from outside.
class ModelProbe : public HuffmanEncoder {
public:
    ModelProbe() : HuffmanEncoder(nullptr, nullptr) {}
    bool HasLeaf(int symbol) const { return LeafOf(symbol) != kNoNode; }
    int LeafCount() const {
        int n = 0;
        for (int s = 0; s < kSymbolCount; ++s) n += HasLeaf(s);
        return n;
    }
};

struct FormatCase {
    const char* name;
    std::string input;
    std::string stream;
};

const FormatCase kFormatCases[] = {
    {.name = "empty file", .input = "", .stream = "00"},
    {.name = "one byte: escape, literal, end code, zero fill", .input = "a", .stream = "B080"},
    {.name = "two new bytes; equal weights do not trade places", .input = "ab", .stream = "B0AC40"},
    {.name = "a byte with a leaf", .input = "aa", .stream = "B0C0"},
    {.name = "end code short of a boundary: zero fill", .input = "aaaaa", .stream = "B0F8"},
    {.name = "end code on a byte boundary: one more zero byte", .input = "aaaaaa", .stream = "B0FC00"},
    // Reaches a rebalance whose p has two equally heavy children, both heavier
    // than p's sibling: child 1 moves (child 0 would end in ...10).
    {.name = "rebalance tie picks child 1", .input = "abcacaad", .stream = "B0AC458CC05920"},
};

TEST(HuffmanFormat, EncoderWritesTheKnownStreams) {
    for (const auto& c : kFormatCases)
        EXPECT_EQ(Hex(Encode(FromText(c.input))), c.stream) << c.name;
}

TEST(HuffmanFormat, DecoderReadsTheKnownStreams) {
    for (const auto& c : kFormatCases) {
        const DecodeResult r = Decode(FromHex(c.stream));
        EXPECT_EQ(std::string(r.out.bytes.begin(), r.out.bytes.end()), c.input) << c.name;
        EXPECT_TRUE(r.stopped) << c.name;
        EXPECT_FALSE(r.corrupt) << c.name;
    }
}

TEST(HuffmanDecoder, IgnoresEverythingAfterTheEndCode) {
    const struct {
        const char* stream;
        const char* output;
    } cases[] = {{"00FFFF", ""}, {"B080FF00", "a"}, {"B0C0AAAA", "aa"}, {"007F", ""}};
    for (const auto& c : cases) {
        const DecodeResult r = Decode(FromHex(c.stream));
        EXPECT_EQ(std::string(r.out.bytes.begin(), r.out.bytes.end()), c.output) << c.stream;
        EXPECT_TRUE(r.stopped) << c.stream;
    }
}

TEST(HuffmanDecoder, StreamCutShortDecodesEveryCompleteCodeOnly) {
    const Bytes data = FromText("the quick brown fox jumps over the lazy dog, again and again");
    const Bytes stream = Encode(data);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        const DecodeResult r = Decode(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(r.stopped) << "cut=" << cut;
        ASSERT_LE(r.out.bytes.size(), data.size()) << "cut=" << cut;
        EXPECT_TRUE(std::equal(r.out.bytes.begin(), r.out.bytes.end(), data.begin())) << "cut=" << cut;
    }
}

TEST(HuffmanDecoder, LiteralForAByteWithALeafIsCorrupt) {
    // 1 01100001 ('a'), then the escape code 01 and 'a' again as a literal.
    const DecodeResult r = Decode(FromHex("B0AC20"));
    EXPECT_TRUE(r.corrupt);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(Hex(r.out.bytes), "61");
}

TEST(HuffmanDecoder, OutputArrivesIn1030ByteBlocksThenTheRemainder) {
    const struct {
        size_t length;
        std::vector<int32_t> counts;
    } cases[] = {
        {0, {0}},
        {1029, {1029}},
        {1030, {1030, 0}},
        {1031, {1030, 1}},
        {2060, {1030, 1030, 0}},
    };
    for (const auto& c : cases) {
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 % 13);
        const DecodeResult r = Decode(Encode(data), 64);
        EXPECT_EQ(r.out.counts, c.counts) << "length " << c.length;
        EXPECT_EQ(r.out.bytes, data) << "length " << c.length;
    }
}

TEST(HuffmanDecoder, ChunkSizeDoesNotMatter) {
    Bytes data;
    for (int i = 0; i < 50000; ++i) data.push_back(static_cast<unsigned char>((i * i) >> 5));
    const Bytes stream = Encode(data);
    const DecodeResult bytewise = Decode(stream, 0);
    ASSERT_EQ(bytewise.out.bytes, data);
    for (size_t chunk : {1u, 3u, 1030u, 4096u, 1u << 20}) {
        const DecodeResult r = Decode(stream, chunk);
        EXPECT_EQ(r.out.bytes, bytewise.out.bytes) << "chunk " << chunk;
        EXPECT_EQ(r.out.counts, bytewise.out.counts) << "chunk " << chunk;
    }
}

// The bulk decoder reads short codes through a table of the tree's top
// levels that every new leaf and every swap must keep current. Inputs whose
// alphabet grows slowly put the end leaf, where new leaves grow, at every
// depth of that table; DecodeByte, bit by bit, is the reference.
TEST(HuffmanDecoder, BulkDecodingMatchesBitByBitDecoding) {
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int alphabet : {2, 5, 17, 64, 200, 256}) {
        for (int skew : {1, 3, 8}) {
            Bytes data;
            for (int i = 0; i < 60000; ++i) {
                // New values trickle in; small values dominate with the skew.
                const uint32_t limit = 1 + static_cast<uint32_t>(alphabet - 1) *
                                               static_cast<uint32_t>(i) / 60000u;
                uint32_t v = next() % limit;
                for (int k = 1; k < skew; ++k) v = std::min(v, next() % limit);
                data.push_back(static_cast<unsigned char>(v));
            }
            const Bytes stream = Encode(data);
            const DecodeResult bitwise = Decode(stream, 0);
            const DecodeResult bulk = Decode(stream, stream.size());
            ASSERT_EQ(bitwise.out.bytes, data) << "alphabet " << alphabet << " skew " << skew;
            EXPECT_EQ(bulk.out.bytes, data) << "alphabet " << alphabet << " skew " << skew;
        }
    }
}

TEST(HuffmanModel, RareBytesDropOutAtRescaleAndReturnThroughTheEscape) {
    // 'z' enters with weight 4 and falls to 1, then 0, at the next rescales.
    Bytes data = FromText("z");
    for (int i = 0; i < 300000; ++i) data.push_back(i % 3 ? 'x' : 'y');
    ModelProbe probe;
    probe.Encode(data.data(), data.size());
    EXPECT_FALSE(probe.HasLeaf('z'));
    EXPECT_TRUE(probe.HasLeaf('x'));
    probe.EncodeByte('z');
    EXPECT_TRUE(probe.HasLeaf('z'));

    data.push_back('z');
    data.push_back('x');
    const DecodeResult r = Decode(Encode(data), 4096);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.out.bytes, data);
}

TEST(HuffmanModel, AllByteValuesBeforeTheFirstRescaleHold258Leaves) {
    Bytes data;
    for (int v = 0; v < 256; ++v) data.push_back(static_cast<unsigned char>(255 - v));
    ModelProbe probe;
    probe.Encode(data.data(), data.size());
    EXPECT_EQ(probe.LeafCount(), 258);

    for (int v = 0; v < 256; ++v) data.push_back(static_cast<unsigned char>(v));
    EXPECT_EQ(Decode(Encode(data)).out.bytes, data);
}

TEST(HuffmanDecoder, ArbitraryBytesNeverCrashOrOverrun) {
    // Any byte sequence is a stream of some kind: it must decode to something
    // bounded, without touching memory it does not own.
    uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
        Bytes junk(static_cast<size_t>(round * 13 % 700));
        for (auto& b : junk) {
            state = state * 1103515245u + 12345u;
            b = static_cast<unsigned char>(state >> 24);
        }
        const DecodeResult r = Decode(junk, 17);
        EXPECT_LE(r.out.bytes.size(), junk.size() * 8) << "round " << round;
    }
}

}  // namespace
