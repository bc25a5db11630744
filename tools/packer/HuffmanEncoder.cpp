#include "HuffmanEncoder.h"

HuffmanEncoder::HuffmanEncoder(OutputCallback output, void* context) : Huffman(output, context) {
    SetEncoding();
}

void HuffmanEncoder::Encode(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) EncodeByte(data[i]);
}

void HuffmanEncoder::EncodeByte(unsigned char byte) {
    const int leaf = LeafOf(byte);
    if (leaf != kNoNode) {
        PutCode(leaf);
        CountSymbol(leaf);
        return;
    }
    // A byte is escaped only when it has no leaf.
    PutCode(LeafOf(kEscape));
    PutBits(byte, 8);
    AddSymbol(byte);
}

void HuffmanEncoder::PutCode(int leaf) {
    // Collected bottom-up, written root first; 64 bits at a time.
    uint64_t code = 0;
    int depth = 0;
    int n = leaf;
    for (; Node(n).parent != kNoNode && depth < 64; n = Node(n).parent)
        code |= static_cast<uint64_t>(Node(n).childIndex) << depth++;
    if (Node(n).parent != kNoNode) PutCode(n);  // deeper than 64: the top part first
    PutBits(code, depth);
}
