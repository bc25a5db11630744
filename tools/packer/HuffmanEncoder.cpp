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
    for (int bit = 7; bit >= 0; --bit) PutBit((byte >> bit) & 1);
    AddSymbol(byte);
}

void HuffmanEncoder::PutCode(int leaf) {
    // Collected bottom-up, written root first.
    unsigned char path[kMaxNodes];
    int depth = 0;
    for (int n = leaf; Node(n).parent != kNoNode; n = Node(n).parent)
        path[depth++] = static_cast<unsigned char>(Node(n).childIndex);
    while (depth > 0) PutBit(path[--depth]);
}
