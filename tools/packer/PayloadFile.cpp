/*
 * Compresses and decompresses payload streams held whole in memory, with file versions that read,
 * convert and then write. AppendBlock collects what PayloadEncoder puts out, and AppendSink
 * collects what DecodePayload puts out. The output file is written only after the conversion has
 * succeeded, so a corrupt stream leaves it untouched.
 */
#include "PayloadFile.h"

#include <stdexcept>

#include "FileIo.h"
#include "PayloadEncoder.h"
#include "payload/PayloadDecoder.h"

namespace packer {
namespace {

bool AppendBlock(const unsigned char* data, int32_t count, void* context) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), data, data + count);
    return true;
}

// Holds a reference, so the vector must outlive the sink. Put never asks the decoder to stop.
struct AppendSink : install::DecodeSink {
    explicit AppendSink(std::vector<unsigned char>& o) : out(o) {}
    bool Put(const unsigned char* data, size_t size) override {
        out.insert(out.end(), data, data + size);
        return true;
    }
    std::vector<unsigned char>& out;
};

}  // namespace

// Has no error parameter, so an encoder failure is thrown as a runtime_error carrying its reason.
std::vector<unsigned char> CompressBytes(const unsigned char* data, size_t size, install::Codec codec) {
    // Declared before the encoder and so destroyed after it, which matters because the encoder may
    // still write through the pointer while it is being destroyed. For 8000 bytes the reserve is
    // 8000 + 1000 + 64 = 9064.
    std::vector<unsigned char> stream;
    // Room for what an incompressible file becomes, so that the stream is
    // never copied as it grows; pages never written cost nothing.
    stream.reserve(size + size / 8 + 64);
    PayloadEncoder encoder(codec, size, AppendBlock, &stream);
    std::string error;
    if (!encoder.Add(data, size, error) || !encoder.Finish(error)) throw std::runtime_error(error);
    return stream;
}

// On false, out may hold the part decoded before the fault and must not be used.
bool DecompressBytes(const unsigned char* data, size_t size, std::vector<unsigned char>& out, install::Codec codec) {
    out.clear();
    AppendSink sink(out);
    return install::DecodePayload(codec, data, size, sink) == install::Decoded::Complete;
}

bool CompressFile(const std::string& in, const std::string& out, std::string& error,
                  install::Codec codec) {
    std::vector<unsigned char> data;
    if (!ReadWholeFile(in, data, error)) return false;
    return WriteFileAtomically(out, CompressBytes(data.data(), data.size(), codec), error);
}

bool DecompressFile(const std::string& in, const std::string& out, std::string& error,
                  install::Codec codec) {
    std::vector<unsigned char> stream, data;
    if (!ReadWholeFile(in, stream, error)) return false;
    if (!DecompressBytes(stream.data(), stream.size(), data, codec)) {
        error = "corrupt stream " + in + ": not a complete payload stream";
        return false;
    }
    return WriteFileAtomically(out, data, error);
}

}  // namespace packer
