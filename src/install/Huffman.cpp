/*
 * Decodes an adaptive Huffman bit stream: the tree starts with just an end and an escape leaf and
 * grows from the bytes decoded so far, so the stream needs no code table. DecodeBits walks down
 * from the root bit by bit; a byte's leaf yields that byte and is counted, while an escape
 * announces a literal that gets a new leaf. Counting and adding restore the weight order on the
 * way up and scale the weights down at a threshold. Output gathers in buffer_ for the callback;
 * the destructor hands over the rest, after the end code when encoding.
 */
#include "Huffman.h"

namespace {

// A byte seen for the first time enters the tree as if counted four times; a later hit adds 1.
constexpr int32_t kNewLeafWeight = 4;

}  // namespace

Huffman::Huffman(OutputCallback output, void* context)
    : output_(output), outputContext_(context) {
    // Descending, because NewNode takes from the end: the first nodes handed out are 0, 1 and 2.
    for (int i = 0; i < kMaxNodes; ++i)
        freeList_[i] = static_cast<int16_t>(kMaxNodes - 1 - i);
    freeCount_ = kMaxNodes;
    for (int16_t& leaf : leafTable_) leaf = kNoNode;
    // PutBit only sets bits, so a byte must be zero before its first bit arrives.
    buffer_[0] = 0;

    const int root = NewNode();
    const int end = NewNode();
    const int escape = NewNode();
    // An inner node has symbol -1 and weighs the sum of its children: here end 0 plus escape 1.
    // The first codes are 0 for end and 1 for escape.
    nodes_[root] = {1, 0, {static_cast<int16_t>(end), static_cast<int16_t>(escape)}, kNoNode, -1};
    nodes_[end] = {0, 0, {kNoNode, kNoNode}, static_cast<int16_t>(root), kEnd};
    nodes_[escape] = {1, 1, {kNoNode, kNoNode}, static_cast<int16_t>(root), kEscape};
    root_ = static_cast<int16_t>(root);
    leafTable_[kEnd] = static_cast<int16_t>(end);
    leafTable_[kEscape] = static_cast<int16_t>(escape);
    current_ = root_;
}

// A callback that is set runs here even when no bytes are left, so its context must outlive this
// object.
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

// A firstBit below 7 starts inside the byte: 4 skips the top three bits. The result is 0 even once
// decoding has stopped.
int Huffman::DecodeByte(unsigned char byte, int firstBit) {
    if (!stopped_) DecodeBits(byte, firstBit);
    return 0;
}

void Huffman::Decode(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size && !stopped_; ++i) DecodeBits(data[i], 7);
}

// The hot loop: the current node stays in a register for the whole byte.
void Huffman::DecodeBits(unsigned bits, int firstBit) {
    // Codes and literals may straddle bytes, so the position is taken up here and stored again at
    // the end.
    int cur = current_;
    for (int bit = firstBit; bit >= 0; --bit) {
        const unsigned b = (bits >> bit) & 1u;
        // kNoNode means inside a literal: eight plain bits, highest first, so 01000001 gives 0x41.
        if (cur == kNoNode) {
            literal_ = static_cast<unsigned char>(literal_ | (b << literalBit_));
            if (--literalBit_ >= 0) continue;
            // A byte that has a leaf also has a code; an escape for it contradicts the tree.
            if (leafTable_[literal_] != kNoNode) {
                corrupt_ = stopped_ = true;
                break;
            }
            PutByte(literal_);
            AddSymbol(literal_);
            cur = root_;
            continue;
        }
        const int next = nodes_[cur].children[b];
        const int symbol = nodes_[next].symbol;
        if (symbol < 0) {
            cur = next;
        } else if (symbol < kEscape) {
            PutByte(static_cast<unsigned char>(symbol));
            CountSymbol(next);
            // Read only after the count, since a rescale can replace the root.
            cur = root_;
        } else if (symbol == kEscape) {
            cur = kNoNode;
            literal_ = 0;
            literalBit_ = 7;
        } else {
            stopped_ = true;
            break;
        }
    }
    current_ = static_cast<int16_t>(cur);
}

// Increments from the leaf to the root fused with the rebalance walk: the
// rebalance at p reads only p's subtree and q's weight, and q has already been
// incremented when p is looked at, so one walk up gives the same tree as an
// increment walk followed by a rebalance walk.
void Huffman::CountSymbol(int leaf) {
    HuffmanNode* const nodes = nodes_;
    ++nodes[leaf].weight;
    // A leaf always has a parent: end and escape never leave the tree, so the root is an inner
    // node.
    int p = nodes[leaf].parent;
    ++nodes[p].weight;
    for (int q = nodes[p].parent; q != kNoNode; p = q, q = nodes[q].parent) {
        HuffmanNode& qn = nodes[q];
        HuffmanNode& pn = nodes[p];
        ++qn.weight;
        const int c0 = pn.children[0];
        const int c1 = pn.children[1];
        const int hIndex = nodes[c0].weight > nodes[c1].weight ? 0 : 1;
        const int h = hIndex ? c1 : c0;
        const int32_t hWeight = nodes[h].weight;
        // The difference is the weight of p's sibling. Only a strictly heavier child of p changes
        // places with it; on a tie the tree stays as it is.
        if (hWeight <= qn.weight - pn.weight) continue;
        const int sIndex = pn.childIndex ^ 1;
        const int s = qn.children[sIndex];
        pn.children[hIndex] = static_cast<int16_t>(s);
        nodes[s].parent = static_cast<int16_t>(p);
        nodes[s].childIndex = hIndex;
        qn.children[sIndex] = static_cast<int16_t>(h);
        nodes[h].parent = static_cast<int16_t>(q);
        nodes[h].childIndex = sIndex;
        pn.weight = qn.weight - hWeight;
    }
    if (nodes[root_].weight >= rescaleThreshold_) Rescale();
}

void Huffman::AddSymbol(int value) {
    AddLeaf(value);
    if (nodes_[root_].weight >= rescaleThreshold_) Rescale();
}

// Splits the end leaf's place: a new inner node goes there, with end as child 0 and the new byte
// as child 1. The byte must not have a leaf yet.
void Huffman::AddLeaf(int value) {
    const int end = leafTable_[kEnd];
    const int n = NewNode();
    const int leaf = NewNode();
    HuffmanNode& e = nodes_[end];

    nodes_[n] = {e.weight + kNewLeafWeight, e.childIndex,
                 {static_cast<int16_t>(end), static_cast<int16_t>(leaf)}, e.parent, -1};
    if (e.parent == kNoNode)
        root_ = static_cast<int16_t>(n);
    else
        nodes_[e.parent].children[e.childIndex] = static_cast<int16_t>(n);
    // Only now, as the lines above still need end's old parent and side.
    e.parent = static_cast<int16_t>(n);
    e.childIndex = 0;
    nodes_[leaf] = {kNewLeafWeight, 1, {kNoNode, kNoNode}, static_cast<int16_t>(n),
                    static_cast<int16_t>(value)};
    leafTable_[value] = static_cast<int16_t>(leaf);

    // The sums must be right up to the root before Rebalance, which gets a sibling's weight by
    // subtraction.
    for (int a = nodes_[n].parent; a != kNoNode; a = nodes_[a].parent)
        nodes_[a].weight += kNewLeafWeight;
    Rebalance(n);
}

// Moves heavy nodes up, from p to the root. After the first literal, p weighs 4 (end 0, leaf 4)
// under a root of 5; the leaf's 4 exceeds the sibling's 5 - 4 = 1, so leaf and escape swap, and p
// becomes 5 - 4 = 1. The leaf's code is now 1, end's 00 and escape's 01.
void Huffman::Rebalance(int p) {
    for (int q = nodes_[p].parent; q != kNoNode; p = q, q = nodes_[q].parent) {
        HuffmanNode& pn = nodes_[p];
        HuffmanNode& qn = nodes_[q];
        const int hIndex = nodes_[pn.children[0]].weight > nodes_[pn.children[1]].weight ? 0 : 1;
        const int h = pn.children[hIndex];
        const int sIndex = pn.childIndex ^ 1;
        const int s = qn.children[sIndex];
        if (nodes_[h].weight <= qn.weight - pn.weight) continue;
        pn.children[hIndex] = static_cast<int16_t>(s);
        nodes_[s].parent = static_cast<int16_t>(p);
        nodes_[s].childIndex = hIndex;
        qn.children[sIndex] = static_cast<int16_t>(h);
        nodes_[h].parent = static_cast<int16_t>(q);
        nodes_[h].childIndex = sIndex;
        pn.weight = qn.weight - nodes_[h].weight;
    }
}

void Huffman::Rescale() {
    // Stops below kEscape: end and escape are neither scaled nor dropped.
    for (int value = 0; value < kEscape; ++value) {
        const int leaf = leafTable_[value];
        if (leaf == kNoNode) continue;
        nodes_[leaf].weight >>= rescaleShift_;
        if (nodes_[leaf].weight != 0) continue;

        // A byte whose weight reaches 0 loses its leaf and must be escaped when it next occurs.
        leafTable_[value] = kNoNode;
        const int parent = nodes_[leaf].parent;
        // An inner node needs two children, so the sibling moves up into the parent's place and
        // both nodes return to the pool.
        const int sibling = nodes_[parent].children[nodes_[leaf].childIndex ^ 1];
        const int grand = nodes_[parent].parent;
        nodes_[sibling].parent = static_cast<int16_t>(grand);
        if (grand == kNoNode) {
            root_ = static_cast<int16_t>(sibling);
            current_ = root_;
        } else {
            nodes_[sibling].childIndex = nodes_[parent].childIndex;
            nodes_[grand].children[nodes_[parent].childIndex] = static_cast<int16_t>(sibling);
        }
        FreeNode(leaf);
        FreeNode(parent);
    }
    // Inner weights are stale after the scaling and removals; Rebalance relies on them.
    RecomputeWeight(root_);
    for (int value = 0; value < kEscape; ++value) {
        const int leaf = leafTable_[value];
        if (leaf != kNoNode) Rebalance(nodes_[leaf].parent);
    }
}

int32_t Huffman::RecomputeWeight(int n) {
    HuffmanNode& node = nodes_[n];
    if (node.symbol >= 0) return node.weight;
    node.weight = RecomputeWeight(node.children[0]) + RecomputeWeight(node.children[1]);
    return node.weight;
}

void Huffman::PutByte(unsigned char byte) {
    buffer_[bufferPos_++] = byte;
    if (bufferPos_ == kBufferSize) Flush();
}

// Hands over the whole buffer, so call it only when full.
void Huffman::Flush() {
    if (output_) output_(buffer_, kBufferSize, outputContext_);
    bufferPos_ = 0;
}

// Fills bytes from the highest bit down; the next byte is cleared after a possible Flush, which
// moves bufferPos_ back to 0.
void Huffman::PutBit(int bit) {
    if (bit) buffer_[bufferPos_] = static_cast<unsigned char>(buffer_[bufferPos_] | (1u << writeBit_));
    if (--writeBit_ >= 0) return;
    writeBit_ = 7;
    if (++bufferPos_ == kBufferSize) Flush();
    buffer_[bufferPos_] = 0;
}

void Huffman::EmitEndCode() {
    // The path is at most kMaxNodes deep; collect it bottom-up, write top-down.
    unsigned char path[kMaxNodes];
    int depth = 0;
    for (int n = leafTable_[kEnd]; nodes_[n].parent != kNoNode; n = nodes_[n].parent)
        path[depth++] = static_cast<unsigned char>(nodes_[n].childIndex);
    while (depth > 0) PutBit(path[--depth]);
}
