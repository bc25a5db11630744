#include "PayloadFile.h"

#include "FileIo.h"
#include "payload/Huffman.h"
#include "HuffmanEncoder.h"

namespace packer {
namespace {

bool AppendBlock(const unsigned char* data, int32_t count, void* context) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), data, data + count);
    return true;
}

}  // namespace

std::vector<unsigned char> CompressBytes(const unsigned char* data, size_t size) {
    std::vector<unsigned char> stream;
    // Room for what an incompressible file becomes, so that the stream is
    // never copied as it grows; pages never written cost nothing.
    stream.reserve(size + size / 8 + 64);
    {
        HuffmanEncoder encoder(AppendBlock, &stream);
        encoder.Encode(data, size);
    }  // the end code and the last byte are written here
    return stream;
}

bool DecompressBytes(const unsigned char* data, size_t size, std::vector<unsigned char>& out) {
    out.clear();
    bool complete;
    {
        Huffman decoder(AppendBlock, &out);
        decoder.Decode(data, size);
        complete = decoder.Stopped() && !decoder.Corrupt();
    }
    return complete;
}

bool CompressFile(const std::string& in, const std::string& out, std::string& error) {
    std::vector<unsigned char> data;
    if (!ReadWholeFile(in, data, error)) return false;
    return WriteFileAtomically(out, CompressBytes(data.data(), data.size()), error);
}

bool DecompressFile(const std::string& in, const std::string& out, std::string& error) {
    std::vector<unsigned char> stream, data;
    if (!ReadWholeFile(in, stream, error)) return false;
    if (!DecompressBytes(stream.data(), stream.size(), data)) {
        error = "corrupt stream " + in + ": not a complete payload stream";
        return false;
    }
    return WriteFileAtomically(out, data, error);
}

}  // namespace packer
