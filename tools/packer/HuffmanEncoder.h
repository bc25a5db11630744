// The packer's side of the payload coder: the decoder's own model, driven by
// the file's bytes instead of the stream's bits.
#pragma once

#include <cstddef>

#include "payload/Huffman.h"

class HuffmanEncoder : public Huffman {
public:
    HuffmanEncoder(OutputCallback output, void* context);
    // The end code and the last partial byte are written at destruction.
    ~HuffmanEncoder() override = default;

    void EncodeByte(unsigned char byte);
    void Encode(const unsigned char* data, size_t size);

private:
    void PutCode(int leaf);
};
