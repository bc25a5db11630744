// Whole-file compression and decompression of payload streams, as the packer
// command offers them. OUT appears only complete: it is written under a
// temporary name beside it and moved into place at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/PayloadChecksums.h"

namespace packer {

std::vector<unsigned char> CompressBytes(const unsigned char* data, size_t size,
                                         install::Codec codec = install::Codec::Huffman);
// False for anything but one complete stream of the codec (install::DecodePayload).
bool DecompressBytes(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                     install::Codec codec = install::Codec::Huffman);

// On failure: false, a one-line reason in error, OUT untouched.
bool CompressFile(const std::string& in, const std::string& out, std::string& error,
                  install::Codec codec = install::Codec::Huffman);
bool DecompressFile(const std::string& in, const std::string& out, std::string& error,
                  install::Codec codec = install::Codec::Huffman);

}  // namespace packer
