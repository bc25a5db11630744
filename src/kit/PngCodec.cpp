/*
 * Recognises, checks, decodes and encodes PNG data in memory, with file reading and writing on
 * top. DecodeFile gathers a whole file and hands it to DecodePng; WritePngFile stores what
 * EncodePng returns. Decoding and encoding each take two libpng calls on one ImageGuard: the first
 * yields the dimensions or the byte count, a buffer is sized from that, and the second fills it.
 * The decoders empty their target first, so a false return leaves no old picture behind.
 */
#include "PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Text.h"

namespace kit {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The kit's paths are GBK, as its callers' texts are: on Windows they are
// decoded as such whatever code page the machine runs.
std::FILE* OpenFile(const std::string& path, const wchar_t* wideMode, const char* mode) {
#ifdef _WIN32
    (void)mode;
    return _wfopen(framework::WideFromGbk(path).c_str(), wideMode);
#else
    (void)wideMode;
    return std::fopen(path.c_str(), mode);
#endif
}

// png_image owns libpng state until png_image_free; this frees it on every path.
struct ImageGuard {
    png_image image{};
    // libpng rejects an image whose version differs, and needs the other fields zeroed before the
    // first call.
    ImageGuard() { image.version = PNG_IMAGE_VERSION; }
    ~ImageGuard() { png_image_free(&image); }
    // A copy would free the same libpng state twice.
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;
};

}  // namespace

bool LooksLikePng(const uint8_t* data, size_t size) {
    // The size test comes first because png_sig_cmp reads all 8 bytes.
    return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool PngChunksAreWhole(const uint8_t* data, size_t size) {
    if (!LooksLikePng(data, size)) return false;
    // Each chunk: 4-byte big-endian length, 4-byte type, data, CRC-32 of type and data.
    auto be32 = [&](size_t at) {
        return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
    };
    bool first = true;
    // at never passes size, so the unsigned subtraction cannot wrap: the signature test proves 8
    // bytes, and the length test below keeps each advance inside the data. A chunk without data
    // still takes 12 bytes.
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = be32(at);
        if (length > size - at - 12) return false;  // cut short
        const uint8_t* type = data + at + 4;
        if (first && (std::memcmp(type, "IHDR", 4) != 0 || length != 13)) return false;
        first = false;
        // Type and data lie side by side, so one run covers both: 17 bytes for IHDR.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, static_cast<uInt>(length) + 4);
        if (crc != be32(at + 8 + length)) return false;
        at += 12 + size_t{length};
        // Bytes after IEND make the answer false as well.
        if (std::memcmp(type, "IEND", 4) == 0) return at == size;
    }
    return false;  // no IEND
}

bool DecodePng(const uint8_t* data, size_t size, Picture& out) {
    out.Empty();
    if (!LooksLikePng(data, size)) return false;
    ImageGuard g;
    if (!png_image_begin_read_from_memory(&g.image, data, size)) return false;
    // Widened before multiplying, and checked before the buffer is allocated: 8192 x 8192 is
    // exactly kMaxPixels and passes, 8193 x 8192 does not.
    const int64_t pixels = int64_t{g.image.width} * int64_t{g.image.height};
    if (g.image.width == 0 || g.image.height == 0 || pixels > Picture::kMaxPixels ||
        g.image.width > 65535 || g.image.height > 65535) {
        return false;
    }
    // tRNS and every alpha-carrying colour type set this flag.
    const bool hasAlpha = (g.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Asks libpng to convert to BGRA. This overwrites the file's own format, so hasAlpha has to be
    // taken before it.
    g.image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> bits(PNG_IMAGE_SIZE(g.image));
    if (!png_image_finish_read(&g.image, nullptr, bits.data(), 0, nullptr)) return false;
    out.Assign(static_cast<int>(g.image.width), static_cast<int>(g.image.height), std::move(bits),
               hasAlpha);
    return true;
}

bool DecodeFile(const std::string& path, Picture& out) {
    out.Empty();
    if (path.empty()) return false;
    UniqueFile f(OpenFile(path, L"rb", "rb"));
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Stops an endless or huge input soon after 256 MiB, at most one chunk over.
        if (bytes.size() > (size_t{1} << 28)) return false;
    }
    return DecodePng(bytes.data(), bytes.size(), out);
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
    if (picture.IsEmpty()) return {};
    ImageGuard g;
    g.image.width = static_cast<png_uint_32>(picture.Width());
    g.image.height = static_cast<png_uint_32>(picture.Height());
    // Without an alpha channel the stored alpha is 255; write RGB.
    std::vector<uint8_t> rgb;
    const void* src = picture.Bits();
    if (picture.HasAlpha()) {
        g.image.format = PNG_FORMAT_BGRA;
    } else {
        g.image.format = PNG_FORMAT_BGR;
        const size_t count = static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height());
        rgb.resize(count * 3);
        // Drops every fourth byte: pixel 2 moves from offset 8 to offset 6.
        for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], picture.Bits() + i * 4, 3);
        src = rgb.data();
    }
    png_alloc_size_t size = 0;
    // Without a buffer this call only measures; the next one writes and sets size to the bytes
    // used.
    if (!png_image_write_to_memory(&g.image, nullptr, &size, 0, src, 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&g.image, out.data(), &size, 0, src, 0, nullptr)) return {};
    out.resize(size);
    return out;
}

bool WritePngFile(const std::string& path, const Picture& picture) {
    const auto bytes = EncodePng(picture);
    if (bytes.empty()) return false;
    UniqueFile f(OpenFile(path, L"wb", "wb"));
    if (!f) return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

}  // namespace kit
