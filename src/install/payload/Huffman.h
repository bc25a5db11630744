// Adaptive Huffman coder of the payload streams.
//
// Stream format (no header, no length, no tables; the meaning lies in the
// model that encoder and decoder run in lockstep):
//   - A stream is a sequence of codes, most significant bit first, running
//     freely across byte boundaries. A code is the path from the root of the
//     current tree to a leaf: bit 0 to child 0, bit 1 to child 1.
//   - Symbols: 0..255 the byte itself; 256 escape, followed by 8 literal bits
//     (MSB first) of a byte that has no leaf yet; 257 end of stream. Bits and
//     bytes after the end code are ignored (the encoder leaves them zero).
//   - Initial tree: root(end leaf weight 0, escape leaf weight 1).
//   - After a byte with a leaf: +1 on the leaf and every ancestor, rebalance
//     from the leaf's parent, rescale when the root reaches 65536.
//   - After a literal: a new leaf of weight 4 grows where the end leaf stands
//     (new node N(end, leaf)), ancestors +4, rebalance from N, rescale check.
//   - Rebalance(p): for each level from p up: h = heavier child of p (ties
//     pick child 1), s = p's sibling; if w(h) > w(s) then h and s trade places
//     and p's weight becomes w(parent) - w(h).
//   - Rescale: weights of byte leaves >>= 2 in ascending byte order, a leaf
//     that reaches 0 leaves the tree (its sibling takes its parent's place);
//     internal weights are recomputed; then rebalance from each remaining
//     byte leaf's parent in ascending byte order.
// Worked examples: "" -> 00, "a" -> B0 80, "ab" -> B0 AC 40, "aa" -> B0 C0.
//
// This unit depends on nothing else of the installer.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives output in blocks: every full buffer of Huffman::kBufferSize bytes
// as it fills and the remainder (possibly 0 bytes) once at destruction. The
// coder ignores the result; a writer keeps its own failure state in context.
using OutputCallback = bool (*)(const unsigned char* data, int32_t count, void* context);

// One node of the code tree. Nodes live in the coder's pool and link by their
// byte offset in it: the whole tree sits in a few cache lines, and a step up
// or down is one load with no index arithmetic on the way.
struct HuffmanNode {
    int32_t weight;
    int32_t childIndex;   // position under the parent, 0 or 1
    int16_t children[2];  // kNoNode in a leaf
    int16_t parent;       // kNoNode for the root
    int16_t symbol;       // -1 for an internal node, else 0..257
};

class Huffman {
public:
    static constexpr int kBufferSize = 1030;
    static constexpr int kEscape = 256;
    static constexpr int kEnd = 257;
    static constexpr int kSymbolCount = 258;
    static constexpr int kMaxNodes = 2 * kSymbolCount - 1;
    static constexpr int16_t kNoNode = -1;

    Huffman(OutputCallback output, void* context);
    virtual ~Huffman();
    Huffman(const Huffman&) = delete;
    Huffman& operator=(const Huffman&) = delete;

    // Consumes the bits of one input byte from firstBit (7 = MSB) down to 0.
    int DecodeByte(unsigned char byte, int firstBit);
    // The same as DecodeByte(data[i], 7) for every byte, in one call.
    void Decode(const unsigned char* data, size_t size);
    bool Stopped() const { return stopped_; }
    // A literal for a byte that already has a leaf: no encoder writes one,
    // and a second leaf would break the tree's bound, so decoding stops.
    bool Corrupt() const { return corrupt_; }

    // Encoder primitives.
    void PutBit(int bit);
    void EmitEndCode();

protected:
    // The model, shared by the decoder and the packer's encoder.
    void CountSymbol(int leaf);  // increments, rebalance, rescale check
    void AddSymbol(int value);   // new leaf, rescale check
    void AddLeaf(int value);
    void Rebalance(int p);
    void Rescale();
    void PutByte(unsigned char byte);
    // PutBit for the low `count` bits of `bits`, most significant first.
    void PutBits(uint64_t bits, int count);
    void SetEncoding() { encode_ = true; }
    int LeafOf(int symbol) const { return leafTable_[symbol]; }
    // n is a link: a byte offset into the pool, as children and parent hold.
    const HuffmanNode& Node(int n) const {
        return *reinterpret_cast<const HuffmanNode*>(reinterpret_cast<const char*>(nodes_) + n);
    }

private:
    static constexpr int kNodeSize = static_cast<int>(sizeof(HuffmanNode));
    HuffmanNode& N(int n) { return *reinterpret_cast<HuffmanNode*>(reinterpret_cast<char*>(nodes_) + n); }
    void Count(int leaf);  // CountSymbol, inlined into the bit-by-bit step
    int NewNode();
    void FreeNode(int n);
    int32_t RecomputeWeight(int n);
    void Flush();
    void DecodeBits(unsigned bits, int firstBit);
    int Step(int cur, unsigned bit);
    void FinishLiteral();
    void Swap(int p, int q, int hIndex);
    void BuildTable();
    void RefreshTable(int n);
    void FillTable(int node, int depth, unsigned prefix, int16_t* path);

    OutputCallback output_;
    void* outputContext_;
    int16_t root_;
    int16_t leafTable_[kSymbolCount];
    unsigned char buffer_[kBufferSize];
    int32_t bufferPos_ = 0;
    int32_t writeBit_ = 7;
    int32_t rescaleThreshold_ = 0x10000;
    int32_t rescaleShift_ = 2;
    bool encode_ = false;
    int16_t current_;  // kNoNode while a literal is being read
    int32_t literalBit_ = 7;
    unsigned char literal_ = 0;
    bool stopped_ = false;
    bool corrupt_ = false;

    HuffmanNode nodes_[kMaxNodes];
    int16_t freeList_[kMaxNodes];
    int32_t freeCount_ = 0;

    // The tree's shape changes rarely (a swap or a new leaf about once in two
    // hundred symbols on executables, mostly deep down), so the bulk decoder
    // reads codes of up to kTableBits bits through a table of the shape's top
    // levels, kept current by each change once a bulk decode has built it.
    // An entry lists the nodes on the code's way too, so that counting the
    // symbol needs no walk up the parent links.
    static constexpr int kTableBits = 10;
    bool tableLive_ = false;
    struct CodeEntry {
        int16_t node;    // the leaf, or the node reached after kTableBits bits
        int16_t length;  // the code's length; 0 when it is longer
        int16_t path[kTableBits];  // path[d]: the node at depth d, path[0] the root
    };
    CodeEntry table_[1u << kTableBits];
    bool CountCode(const CodeEntry& code);
};
