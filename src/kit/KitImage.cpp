/*
 * Loads, changes and draws pictures. Two things are derived from the pixels when a draw first
 * needs them, the premultiplied DIB and the answer to Opaque(); a method that alters the pixels
 * must call Changed(), or draws go on showing the old ones. Loading by number ends in DecodePng,
 * through a PictureCache where one is given; the scaled loads choose between a picture and its 2x
 * twin first. Const draws write the derived members without a lock, so two threads must not draw
 * one image at once.
 */
#include "KitImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PngCodec.h"
#include "DllSearch.h"
#include "Resample.h"

namespace kit {

namespace {

using AlphaBlendFunction = decltype(&::AlphaBlend);

// Null when the DLL or the function is missing, and that answer is kept too: a failed lookup is
// not repeated. The module is not freed here, as the kept pointer leads into it.
AlphaBlendFunction SystemAlphaBlend() {
    // Looked up once, by whichever thread draws first: the initialisation of
    // a local static is thread-safe.
    static const AlphaBlendFunction function = [] {
        HMODULE msimg32 = framework::LoadSystemDll("msimg32.dll");
        const FARPROC proc = msimg32 ? GetProcAddress(msimg32, "AlphaBlend") : nullptr;
        // Through void (*)(): GetProcAddress's type says nothing of the real one.
        return reinterpret_cast<AlphaBlendFunction>(reinterpret_cast<void (*)()>(proc));
    }();
    return function;
}

}  // namespace

bool AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
    const AlphaBlendFunction function = SystemAlphaBlend();
    return function && function(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, blend);
}

// Copies the pixels only; the derived members are made anew at the next draw. Assigning an image
// to itself keeps them.
KitImage& KitImage::operator=(const KitImage& other) {
    if (this != &other) {
        picture_ = other.picture_;
        Changed();
    }
    return *this;
}

void KitImage::Empty() {
    picture_.Empty();
    Changed();
}

void KitImage::Assign(Picture picture) {
    picture_ = std::move(picture);
    Changed();
}

// Emptied before anything can fail, so each early return leaves an empty image. This also drops
// the derived members before DecodePng writes into picture_ directly.
bool KitImage::LoadPngResource(HMODULE module, HRSRC resource) {
    Empty();
    if (!resource) return false;
    // The bytes belong to the loaded module: there is nothing to free afterwards.
    HGLOBAL handle = LoadResource(module, resource);
    const void* data = handle ? LockResource(handle) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (!data || size == 0) return false;
    return DecodePng(static_cast<const uint8_t*>(data), size, picture_);
}

bool KitImage::LoadPngResource(HMODULE module, int id) {
    Empty();
    // MAKEINTRESOURCEW keeps the low 16 bits only: 65537 would load picture 1.
    if (id <= 0 || id > 0xFFFF) return false;
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    return LoadPngResource(module, res);
}

bool KitImage::LoadPngResource(HMODULE module, int id, PictureCache* cache) {
    if (!cache) return LoadPngResource(module, id);
    // Assign takes its own Picture, so the reference into the cache is not held after this line.
    Assign(cache->Resource(module, id));
    return !picture_.IsEmpty();
}

bool KitImage::LoadPngResourceSource(HMODULE module, int id, double scale, PictureCache* cache,
                                     int* sourceScale) {
    // Set before the twin is tried, so falling back to id itself reports 1.
    if (sourceScale) *sourceScale = 1;
    // Only a valid number has a twin: id + the offset of a negative id could
    // name another picture.
    if (id > 0 && id <= 0xFFFF && SourceScaleFor(scale) == 2 &&
        LoadPngResource(module, id + kDoubleScaleOffset, cache)) {
        if (sourceScale) *sourceScale = 2;
        return true;
    }
    return LoadPngResource(module, id, cache);
}

// For example, a twin of 200 x 100 at scale 1.5 has the 1x size 100 x 50 and becomes 150 x 75.
bool KitImage::LoadPngResourceScaled(HMODULE module, int id, double scale, PictureCache* cache) {
    if (scale == 1) return LoadPngResource(module, id, cache);
    int sourceScale = 1;
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(scale > 0) || !LoadPngResourceSource(module, id, scale, cache, &sourceScale)) {
        Empty();
        return false;
    }
    const double width = Width() / sourceScale * scale;
    const double height = Height() / sourceScale * scale;
    // Checked before rounding: a huge scale would overflow the int.
    if (width * height > static_cast<double>(Picture::kMaxPixels)) {
        Empty();
        return false;
    }
    const int w = static_cast<int>(std::lround(width)), h = static_cast<int>(std::lround(height));
    // At scale 2 a twin of even size already fits, so its pixels are used untouched.
    if (w != Width() || h != Height()) Assign(Resample(picture_, w, h));
    return !IsEmpty();
}

KitImage KitImage::Resampled(int width, int height) const {
    KitImage resampled;
    resampled.Assign(Resample(picture_, width, height));
    return resampled;
}

namespace {

// One thread's share of a Prefetch. A job writes only to its own list, so two can run at once
// without a lock.
struct DecodeJob {
    HMODULE module;
    std::vector<int> ids;
    std::vector<std::pair<int, Picture>> decoded;
    void Run() {
        for (const int id : ids) {
            KitImage loaded;
            loaded.LoadPngResource(module, id);
            decoded.emplace_back(id, loaded.Pixels());
        }
    }
};

// The result stays in the job, which must outlive the thread; Prefetch waits before its jobs go
// out of scope.
DWORD WINAPI RunDecodeJob(void* job) {
    static_cast<DecodeJob*>(job)->Run();
    return 0;
}

// The packed size stands in for the decoding time; an absent resource counts as 0 and sorts last.
DWORD ResourceBytes(HMODULE module, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    return found ? SizeofResource(module, found) : 0;
}

}  // namespace

// Ids already decoded, repeated in the list or out of range are dropped first. decoded_ is touched
// by the calling thread alone, before the second thread starts and after it ends.
void PictureCache::Prefetch(HMODULE module, const std::vector<int>& ids) {
    std::vector<std::pair<DWORD, int>> missing;
    for (const int id : ids) {
        const auto same = [id](const auto& entry) { return entry.first == id; };
        const auto sameId = [id](const auto& entry) { return entry.second == id; };
        const bool known = std::any_of(decoded_.begin(), decoded_.end(), same) ||
                           std::any_of(missing.begin(), missing.end(), sameId);
        if (!known && id > 0 && id <= 0xFFFF) missing.emplace_back(ResourceBytes(module, id), id);
    }
    if (missing.size() < 2) return;  // nothing to share: decoded when asked
    // Largest first, dealt out in turn: both threads get about the same work.
    std::sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    DecodeJob other{module, {}, {}}, here{module, {}, {}};
    // Five pictures, largest first, are split as 1, 3, 5 for the other thread and 2, 4 for this
    // one.
    for (size_t i = 0; i < missing.size(); ++i) (i % 2 ? here : other).ids.push_back(missing[i].second);
    HANDLE thread = CreateThread(nullptr, 0, RunDecodeJob, &other, 0, nullptr);
    // Without a second thread the other share is decoded here: slower, but with the same result.
    if (!thread) other.Run();
    here.Run();
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    for (DecodeJob* job : {&other, &here})
        for (auto& d : job->decoded) decoded_.push_back(std::move(d));
}

// Entries are found by id alone, so one cache must serve one module. A failed load is stored as an
// empty picture and not tried again. The reference holds only until the next entry is added, which
// may move the vector's contents.
const Picture& PictureCache::Resource(HMODULE module, int id) {
    for (const auto& entry : decoded_) {
        if (entry.first == id) return entry.second;
    }
    KitImage loaded;
    loaded.LoadPngResource(module, id);
    decoded_.emplace_back(id, loaded.Pixels());
    return decoded_.back().second;
}

bool KitImage::LoadFile(const std::string& path) {
    Changed();
    return DecodeFile(path, picture_);
}

// Made once and kept until Changed(). When the DIB cannot be made the result is an empty surface,
// and the next call tries again.
const Surface& KitImage::Cache() const {
    if (cache_ || picture_.IsEmpty()) return cache_;
    cache_ = Surface::Dib(picture_.Width(), picture_.Height());
    if (!cache_) return cache_;
    // AlphaBlend wants premultiplied colour.
    const uint8_t* src = picture_.Bits();
    auto* dst = static_cast<uint8_t*>(cache_.Bits());
    // A 32-bit row needs no padding and both buffers are top-down, so one run over all the pixels
    // serves for every row.
    const size_t count = static_cast<size_t>(picture_.Width()) * static_cast<size_t>(picture_.Height());
    for (size_t i = 0; i < count * 4; i += 4) {
        const unsigned a = src[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            // x / 255 rounded, without a division.
            const unsigned t = src[i + c] * a + 128;
            // Colour 200 at alpha 128: t is 25728, t >> 8 is 100, and 25828 >> 8 gives 100, as
            // 100.39 rounds to.
            dst[i + c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
        }
        dst[i + 3] = static_cast<uint8_t>(a);
    }
    GdiFlush();
    return cache_;
}

// A picture without an alpha channel needs no scan; otherwise the scan stops at the first alpha
// below 255.
bool KitImage::Opaque() const {
    if (opacity_ < 0) {
        bool opaque = true;
        if (picture_.HasAlpha()) {
            const uint8_t* bits = picture_.Bits();
            const size_t count = static_cast<size_t>(picture_.Width()) * static_cast<size_t>(picture_.Height());
            for (size_t i = 3; i < count * 4 && opaque; i += 4) opaque = bits[i] == 255;
        }
        opacity_ = opaque ? 1 : 0;
    }
    return opacity_ == 1;
}

int KitImage::Draw(HDC dc, int x, int y, int width, int height) const {
    if (!dc || picture_.IsEmpty() || width == 0 || height == 0) return 0;
    // Each side is replaced on its own: a width of 50 with a height of -1 stretches the width
    // alone.
    if (width < 0) width = picture_.Width();
    if (height < 0) height = picture_.Height();
    // Every pixel opaque at its own size: blending over anything is a copy,
    // straight from the pixels: no premultiplied bitmap to make, and several
    // times faster than a blend (large pictures at high DPI).
    if (width == picture_.Width() && height == picture_.Height() && Opaque()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down, as the picture
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // The result is the number of rows copied, so 0 means nothing was drawn.
        return StretchDIBits(dc, x, y, width, height, 0, 0, width, height, picture_.Bits(), &info, DIB_RGB_COLORS,
                             SRCCOPY) > 0
                   ? 1
                   : 0;
    }
    const Surface& src = Cache();
    if (!src) return 0;
    // The constant alpha of 255 adds no fading: only the pixels' own alpha counts.
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const bool drawn =
        kit::AlphaBlend(dc, x, y, width, height, src.Dc(), 0, 0, picture_.Width(), picture_.Height(), bf);
    return drawn ? 1 : 0;
}

// target may be this image: Changed() leaves the pixels alone, and Picture::Crop reads them before
// it replaces them.
bool KitImage::Crop(int left, int top, int right, int bottom, KitImage& target) const {
    target.Changed();
    return picture_.Crop(left, top, right, bottom, target.picture_);
}

void KitImage::SetPixelColour(int x, int y, COLORREF colour) {
    picture_.SetPixelColour(x, y, colour);
    Changed();
}

bool KitImage::CreateSized(int width, int height) {
    picture_ = Picture::Sized(width, height);
    Changed();
    return !picture_.IsEmpty();
}

void KitImage::Clear(uint8_t value) {
    picture_.Clear(value);
    Changed();
}

void KitImage::CreateAlphaChannel() {
    picture_.CreateAlphaChannel();
    Changed();
}

void KitImage::SetAlpha(uint8_t level) {
    picture_.SetAlpha(level);
    Changed();
}

}  // namespace kit
