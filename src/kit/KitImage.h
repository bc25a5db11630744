// The imaging kit's picture: the operations the skin and the install-time
// windows draw with. Pixels live in a kit::Picture; drawing uses a cached
// premultiplied 32-bit DIB, made at the first draw after a change, so a
// draw is one AlphaBlend.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "GdiOwners.h"
#include "OwnModule.h"
#include "Picture.h"

namespace kit {

// GDI's AlphaBlend, from the system folder's msimg32.dll (see DllSearch.h),
// which is loaded on the first call. False when the DLL or the function
// cannot be had, or when the blend fails.
bool AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend);

// Decoded PNG resources by number, so that pages sharing a picture decode
// it once. Owned by whoever binds pages (the skin engine).
class PictureCache {
public:
    // Empty picture when the resource is absent or not a PNG.
    const Picture& Resource(HMODULE module, int id);
    // Decodes the pictures of ids not decoded yet, on this thread and one
    // more at once: a page's pictures are ready in about half the time.
    void Prefetch(HMODULE module, const std::vector<int>& ids);

private:
    std::vector<std::pair<int, Picture>> decoded_;
};

class KitImage {
public:
    KitImage() = default;  // empty: 0 x 0, draws nothing
    KitImage(const KitImage& other) : picture_(other.picture_) {}
    KitImage& operator=(const KitImage& other);
    KitImage(KitImage&&) noexcept = default;
    KitImage& operator=(KitImage&&) noexcept = default;

    void Empty();
    // A resource of type "PNG"; false and empty when absent or not a PNG.
    bool LoadPngResource(HMODULE module, HRSRC resource);
    bool LoadPngResource(HMODULE module, int id);
    // The same through a cache of decoded resources (may be null).
    bool LoadPngResource(HMODULE module, int id, PictureCache* cache);
    // Format from the content (PNG only); false and empty on failure.
    bool LoadFile(const std::string& path);

    // The artwork drawn for a screen scale (1.0 = 96 DPI): the 2x pictures
    // above 1, the 1x ones at 1 and below.
    static int SourceScaleFor(double scale) { return scale > 1 ? 2 : 1; }
    // PNG resource id as drawn for the scale, unscaled: its 2x twin (id +
    // kDoubleScaleOffset) when SourceScaleFor(scale) is 2 and the twin loads,
    // else id itself. *sourceScale (may be null) gets the scale the picture
    // was drawn at, 1 or 2. cache may be null.
    bool LoadPngResourceSource(HMODULE module, int id, double scale, PictureCache* cache, int* sourceScale);
    // PNG resource id at the scale: at 1 exactly LoadPngResource; else the
    // best source resampled to its 1x size times scale, rounded.
    bool LoadPngResourceScaled(HMODULE module, int id, double scale, PictureCache* cache);
    // A copy at width x height (see Resample).
    KitImage Resampled(int width, int height) const;

    int Width() const { return picture_.Width(); }
    int Height() const { return picture_.Height(); }
    bool IsEmpty() const { return picture_.IsEmpty(); }

    // Blends the picture by its alpha, scaled (nearest pixel) to width by
    // height; a negative size means the picture's own. 1 when drawn, 0 for
    // an empty picture, a null DC, a zero size or a failed blend.
    int Draw(HDC dc, int x, int y, int width = -1, int height = -1) const;

    bool Crop(int left, int top, int right, int bottom, KitImage& target) const;
    Bgra ReadPixel(int x, int y) const { return picture_.Pixel(x, y); }
    void SetPixelColour(int x, int y, COLORREF colour);
    bool CreateSized(int width, int height);
    void Clear(uint8_t value);
    void CreateAlphaChannel();
    void SetAlpha(uint8_t level);

    const Picture& Pixels() const { return picture_; }
    void Assign(Picture picture);

private:
    void Changed() {
        cache_.Reset();
        opacity_ = -1;
    }
    // Every alpha 255 (scanned once after each change).
    bool Opaque() const;
    const Surface& Cache() const;

    Picture picture_;
    mutable Surface cache_;
    mutable int opacity_ = -1;  // -1 not known yet, 0 some pixel translucent, 1 opaque
};

}  // namespace kit
