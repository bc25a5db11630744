#include "payload/Huffman.h"

#include <cstring>

namespace {

constexpr int32_t kNewLeafWeight = 4;

inline uint64_t BigEndian64(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(v);
#else
    return v;
#endif
}

}  // namespace

Huffman::Huffman(OutputCallback output, void* context)
    : output_(output), outputContext_(context) {
    for (int i = 0; i < kMaxNodes; ++i)
        freeList_[i] = static_cast<int16_t>((kMaxNodes - 1 - i) * kNodeSize);
    freeCount_ = kMaxNodes;
    for (int16_t& leaf : leafTable_) leaf = kNoNode;
    buffer_[0] = 0;

    const int root = NewNode();
    const int end = NewNode();
    const int escape = NewNode();
    N(root) = {1, 0, {static_cast<int16_t>(end), static_cast<int16_t>(escape)}, kNoNode, -1};
    N(end) = {0, 0, {kNoNode, kNoNode}, static_cast<int16_t>(root), kEnd};
    N(escape) = {1, 1, {kNoNode, kNoNode}, static_cast<int16_t>(root), kEscape};
    root_ = static_cast<int16_t>(root);
    leafTable_[kEnd] = static_cast<int16_t>(end);
    leafTable_[kEscape] = static_cast<int16_t>(escape);
    current_ = root_;
}

Huffman::~Huffman() {
    if (encode_) {
        EmitEndCode();
        ++bufferPos_;  // the byte in progress
    }
    if (output_) output_(buffer_, bufferPos_, outputContext_);
    // The node pool is a member: nothing else to free.
}

int Huffman::NewNode() {
    // The pool holds the largest tree (258 leaves), so it never runs dry.
    return freeList_[--freeCount_];
}

void Huffman::FreeNode(int n) {
    freeList_[freeCount_++] = static_cast<int16_t>(n);
}

// Increments from the leaf to the root fused with the rebalance walk: the
// rebalance at p reads only p's subtree and q's weight, and q has already been
// incremented when p is looked at, so one walk up gives the same tree as an
// increment walk followed by a rebalance walk. A swap is rare, so the test
// for it is kept free of branches that could go either way.
__attribute__((always_inline)) inline void Huffman::Count(int leaf) {
    int32_t wc = ++N(leaf).weight;
    int p = N(leaf).parent;
    int32_t wp = ++N(p).weight;
    for (int q = N(p).parent; q != kNoNode; q = N(q).parent) {
        const int32_t wq = ++N(q).weight;
        const int32_t other = wp - wc;  // an inner node weighs what its children do
        if (__builtin_expect((wc > other ? wc : other) > wq - wp, 0)) {
            const HuffmanNode& pn = N(p);
            Swap(p, q, N(pn.children[0]).weight > N(pn.children[1]).weight ? 0 : 1);
            wp = N(p).weight;  // p gave its heavier child away
        }
        wc = wp;
        p = q;
        wp = wq;
    }
    if (wp >= rescaleThreshold_) Rescale();
}

void Huffman::CountSymbol(int leaf) { Count(leaf); }

// CountSymbol for a code read through the table. The way down is known, so
// the loads of one level do not wait on the level above. The rebalance tests
// of all levels are made on the counted tree before anything moves: when
// none of them would move a node, the walk up would not have either; when
// one would, the walk up runs as usual. True when the shape may have changed.
inline bool Huffman::CountCode(const CodeEntry& code) {
    const int length = code.length;
    int32_t wc = ++N(code.node).weight;
    int32_t wp = ++N(code.path[length - 1]).weight;
    int moves = 0;
    for (int d = length - 1; d > 0; --d) {
        const int32_t wq = ++N(code.path[d - 1]).weight;
        const int32_t other = wp - wc;  // an inner node weighs what its children do
        moves |= (wc > other ? wc : other) > wq - wp;
        wc = wp;
        wp = wq;
    }
    if (__builtin_expect(moves, 0)) Rebalance(N(code.node).parent);
    if (__builtin_expect(wp >= rescaleThreshold_, 0)) {
        Rescale();
        return true;
    }
    return moves != 0;
}

int Huffman::DecodeByte(unsigned char byte, int firstBit) {
    if (!stopped_) DecodeBits(byte, firstBit);
    return 0;
}

void Huffman::DecodeBits(unsigned bits, int firstBit) {
    int cur = current_;
    for (int bit = firstBit; bit >= 0 && !stopped_; --bit) cur = Step(cur, (bits >> bit) & 1u);
    current_ = static_cast<int16_t>(cur);
}

// One stream bit in tree or literal mode; returns the new current node.
inline int Huffman::Step(int cur, unsigned bit) {
    if (cur == kNoNode) {
        literal_ = static_cast<unsigned char>(literal_ | (bit << literalBit_));
        if (--literalBit_ >= 0) return kNoNode;
        FinishLiteral();
        return root_;
    }
    const int next = N(cur).children[bit];
    const int symbol = N(next).symbol;
    if (symbol < 0) return next;
    if (symbol < kEscape) {
        PutByte(static_cast<unsigned char>(symbol));
        Count(next);
        return root_;
    }
    if (symbol == kEscape) {
        literal_ = 0;
        literalBit_ = 7;
        return kNoNode;
    }
    stopped_ = true;
    return cur;
}

void Huffman::FinishLiteral() {
    if (leafTable_[literal_] != kNoNode) {
        corrupt_ = stopped_ = true;
        return;
    }
    PutByte(literal_);
    AddSymbol(literal_);
}

// Same bits, same result as DecodeByte(b, 7) byte after byte. Bits are kept
// left-aligned in a 64-bit word; whole codes from the root go through the
// shape table, anything else (long codes, the chunk's last bits) bit by bit.
void Huffman::Decode(const unsigned char* data, size_t size) {
    const unsigned char* in = data;
    const unsigned char* const end = data + size;
    uint64_t bits = 0;
    int count = 0;
    int cur = current_;
    auto refill = [&] {
        if (end - in >= 8) {
            // Eight bytes at once, without a loop whose exit is hard to guess:
            // whole bytes fill the word to 56..63 bits; the bits of a byte
            // taken only in part are the stream's own and are read again.
            uint64_t next;
            std::memcpy(&next, in, sizeof next);
            bits |= BigEndian64(next) >> count;
            in += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56 && in != end) {
            bits |= static_cast<uint64_t>(*in++) << (56 - count);
            count += 8;
        }
    };
    while (!stopped_) {
        refill();
        if (count == 0) break;
        if (cur == root_ && count >= kTableBits) {
            if (!tableLive_) BuildTable();
            const CodeEntry* code = &table_[bits >> (64 - kTableBits)];
            int length = code->length;
            int node = code->node;
            int symbol = N(node).symbol;
            // Byte codes in a row. The next code is looked up before this one
            // is counted: the count's walk ends on a branch that follows the
            // code's length and often goes the unexpected way, and the lookup
            // is then already done. A count that changes the shape makes the
            // lookup read again.
            bool codeLeft = true;
            while (length != 0 && symbol < kEscape) {
                bits <<= length;
                count -= length;
                refill();
                PutByte(static_cast<unsigned char>(symbol));
                if (count < kTableBits) {  // the input's last bits
                    CountCode(*code);
                    codeLeft = false;
                    break;
                }
                const CodeEntry* next = &table_[bits >> (64 - kTableBits)];
                const int nextLength = next->length;
                const int nextNode = next->node;
                const int nextSymbol = N(nextNode).symbol;
                if (CountCode(*code)) {
                    if (!tableLive_) BuildTable();
                    length = next->length;
                    node = next->node;
                    symbol = N(node).symbol;
                } else {
                    length = nextLength;
                    node = nextNode;
                    symbol = nextSymbol;
                }
                code = next;
            }
            cur = root_;  // a rescale may have given the tree a new root
            if (!codeLeft) continue;
            if (length == 0) {
                // A longer code: its first bits lead to this node, the steps
                // below read the rest bit by bit.
                bits <<= kTableBits;
                count -= kTableBits;
                cur = node;
                continue;
            }
            bits <<= length;
            count -= length;
            if (symbol == kEscape) {
                refill();
                if (count >= 8) {
                    literal_ = static_cast<unsigned char>(bits >> 56);
                    bits <<= 8;
                    count -= 8;
                    FinishLiteral();
                    cur = root_;
                } else {
                    literal_ = 0;
                    literalBit_ = 7;
                    cur = kNoNode;
                }
            } else {
                stopped_ = true;
            }
            continue;
        }
        const unsigned bit = static_cast<unsigned>(bits >> 63);
        bits <<= 1;
        --count;
        cur = Step(cur, bit);
    }
    current_ = static_cast<int16_t>(cur);
}

void Huffman::BuildTable() {
    int16_t path[kTableBits];
    FillTable(root_, 0, 0, path);
    tableLive_ = true;
}

// After a change below node n, or of n itself: only the entries whose codes
// reach n change, and none at all when n is deeper than the table.
void Huffman::RefreshTable(int n) {
    int16_t up[kTableBits + 1];
    int depth = 0;
    for (int a = n; N(a).parent != kNoNode; a = N(a).parent) {
        if (depth == kTableBits) return;
        up[depth++] = static_cast<int16_t>(a);
    }
    int16_t path[kTableBits];
    unsigned prefix = 0;
    int a = root_;
    for (int d = 0; d < depth; ++d) {  // from the root down
        path[d] = static_cast<int16_t>(a);
        a = up[depth - 1 - d];
        prefix = prefix << 1 | static_cast<unsigned>(N(a).childIndex);
    }
    FillTable(n, depth, prefix, path);
}

void Huffman::FillTable(int node, int depth, unsigned prefix, int16_t* path) {
    const HuffmanNode& n = N(node);
    if (n.symbol >= 0 || depth == kTableBits) {
        // Written field by field: an entry put together on the stack and
        // copied whole would be read back before its small stores land.
        // Path slots past the code's length are never read.
        const int16_t length = static_cast<int16_t>(n.symbol >= 0 ? depth : 0);
        const unsigned first = prefix << (kTableBits - depth);
        for (unsigned i = 0; i < 1u << (kTableBits - depth); ++i) {
            CodeEntry& entry = table_[first + i];
            entry.node = static_cast<int16_t>(node);
            entry.length = length;
            for (int d = 0; d < depth; ++d) entry.path[d] = path[d];
        }
        return;
    }
    path[depth] = static_cast<int16_t>(node);
    FillTable(n.children[0], depth + 1, prefix << 1, path);
    FillTable(n.children[1], depth + 1, prefix << 1 | 1u, path);
}

// h, child hIndex of p, trades places with s, p's sibling under q.
void Huffman::Swap(int p, int q, int hIndex) {
    HuffmanNode& pn = N(p);
    HuffmanNode& qn = N(q);
    const int h = pn.children[hIndex];
    const int sIndex = pn.childIndex ^ 1;
    const int s = qn.children[sIndex];
    pn.children[hIndex] = static_cast<int16_t>(s);
    N(s).parent = static_cast<int16_t>(p);
    N(s).childIndex = hIndex;
    qn.children[sIndex] = static_cast<int16_t>(h);
    N(h).parent = static_cast<int16_t>(q);
    N(h).childIndex = sIndex;
    pn.weight = qn.weight - N(h).weight;
    if (tableLive_) RefreshTable(q);
}

void Huffman::AddSymbol(int value) {
    AddLeaf(value);
    if (N(root_).weight >= rescaleThreshold_) Rescale();
}

void Huffman::AddLeaf(int value) {
    const int end = leafTable_[kEnd];
    const int n = NewNode();
    const int leaf = NewNode();
    HuffmanNode& e = N(end);

    N(n) = {e.weight + kNewLeafWeight, e.childIndex,
                 {static_cast<int16_t>(end), static_cast<int16_t>(leaf)}, e.parent, -1};
    if (e.parent == kNoNode)
        root_ = static_cast<int16_t>(n);
    else
        N(e.parent).children[e.childIndex] = static_cast<int16_t>(n);
    e.parent = static_cast<int16_t>(n);
    e.childIndex = 0;
    N(leaf) = {kNewLeafWeight, 1, {kNoNode, kNoNode}, static_cast<int16_t>(n),
                    static_cast<int16_t>(value)};
    leafTable_[value] = static_cast<int16_t>(leaf);
    if (tableLive_) RefreshTable(n);

    for (int a = N(n).parent; a != kNoNode; a = N(a).parent)
        N(a).weight += kNewLeafWeight;
    Rebalance(n);
}

void Huffman::Rebalance(int p) {
    for (int q = N(p).parent; q != kNoNode; p = q, q = N(q).parent) {
        const HuffmanNode& pn = N(p);
        const int hIndex = N(pn.children[0]).weight > N(pn.children[1]).weight ? 0 : 1;
        if (N(pn.children[hIndex]).weight > N(q).weight - pn.weight) Swap(p, q, hIndex);
    }
}

void Huffman::Rescale() {
    tableLive_ = false;  // rebuilt whole by the next bulk decode
    for (int value = 0; value < kEscape; ++value) {
        const int leaf = leafTable_[value];
        if (leaf == kNoNode) continue;
        N(leaf).weight >>= rescaleShift_;
        if (N(leaf).weight != 0) continue;

        leafTable_[value] = kNoNode;
        const int parent = N(leaf).parent;
        const int sibling = N(parent).children[N(leaf).childIndex ^ 1];
        const int grand = N(parent).parent;
        N(sibling).parent = static_cast<int16_t>(grand);
        if (grand == kNoNode) {
            root_ = static_cast<int16_t>(sibling);
            current_ = root_;
        } else {
            N(sibling).childIndex = N(parent).childIndex;
            N(grand).children[N(parent).childIndex] = static_cast<int16_t>(sibling);
        }
        FreeNode(leaf);
        FreeNode(parent);
    }
    RecomputeWeight(root_);
    for (int value = 0; value < kEscape; ++value) {
        const int leaf = leafTable_[value];
        if (leaf != kNoNode) Rebalance(N(leaf).parent);
    }
}

int32_t Huffman::RecomputeWeight(int n) {
    HuffmanNode& node = N(n);
    if (node.symbol >= 0) return node.weight;
    node.weight = RecomputeWeight(node.children[0]) + RecomputeWeight(node.children[1]);
    return node.weight;
}

void Huffman::PutByte(unsigned char byte) {
    buffer_[bufferPos_++] = byte;
    if (bufferPos_ == kBufferSize) Flush();
}

void Huffman::Flush() {
    if (output_) output_(buffer_, kBufferSize, outputContext_);
    bufferPos_ = 0;
}

void Huffman::PutBit(int bit) {
    if (bit) buffer_[bufferPos_] = static_cast<unsigned char>(buffer_[bufferPos_] | (1u << writeBit_));
    if (--writeBit_ >= 0) return;
    writeBit_ = 7;
    if (++bufferPos_ == kBufferSize) Flush();
    buffer_[bufferPos_] = 0;
}

void Huffman::PutBits(uint64_t bits, int count) {
    while (count > 0) {
        const int take = count < writeBit_ + 1 ? count : writeBit_ + 1;
        count -= take;
        const unsigned chunk = static_cast<unsigned>(bits >> count) & ((1u << take) - 1u);
        writeBit_ -= take;
        buffer_[bufferPos_] = static_cast<unsigned char>(buffer_[bufferPos_] | chunk << (writeBit_ + 1));
        if (writeBit_ >= 0) continue;
        writeBit_ = 7;
        if (++bufferPos_ == kBufferSize) Flush();
        buffer_[bufferPos_] = 0;
    }
}

void Huffman::EmitEndCode() {
    // The path is at most kMaxNodes deep; collect it bottom-up, write top-down.
    unsigned char path[kMaxNodes];
    int depth = 0;
    for (int n = leafTable_[kEnd]; N(n).parent != kNoNode; n = N(n).parent)
        path[depth++] = static_cast<unsigned char>(N(n).childIndex);
    while (depth > 0) PutBit(path[--depth]);
}
