// PNG in and out of memory over libpng's simplified API. Any colour type and
// bit depth decodes to 8-bit BGRA with its alpha (palette transparency
// included); anything else gives an empty picture, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Picture.h"

namespace kit {

bool LooksLikePng(const uint8_t* data, size_t size);

// Whether the bytes are a PNG whose chunks are all there and intact: the
// signature, IHDR first, every chunk's CRC, IEND last. Much cheaper than a
// decode: the pixel data is not inflated.
bool PngChunksAreWhole(const uint8_t* data, size_t size);

// False and an empty picture when the bytes are not a decodable PNG.
bool DecodePng(const uint8_t* data, size_t size, Picture& out);

// Reads a file (ANSI path on Windows) and decodes it by its content.
bool DecodeFile(const std::string& path, Picture& out);

// 8-bit RGBA PNG (RGB when the picture has no alpha channel); empty on failure.
std::vector<uint8_t> EncodePng(const Picture& picture);
bool WritePngFile(const std::string& path, const Picture& picture);

}  // namespace kit
