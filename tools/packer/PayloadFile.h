// Whole-file compression and decompression of payload streams, as the packer
// command offers them. OUT appears only complete: it is written under a
// temporary name beside it and moved into place at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

std::vector<unsigned char> CompressBytes(const unsigned char* data, size_t size);
// False when the stream carries no end code or names a byte twice (corrupt).
bool DecompressBytes(const unsigned char* data, size_t size, std::vector<unsigned char>& out);

// On failure: false, a one-line reason in error, OUT untouched.
bool CompressFile(const std::string& in, const std::string& out, std::string& error);
bool DecompressFile(const std::string& in, const std::string& out, std::string& error);

}  // namespace packer
