/*
 * Offers a picture file through the ZyCImage interface; CreatePictureFile returns null if the
 * allocation fails, and Release deletes the object, so it is the last call on it.
 */
#include <new>

#include "DllApp.h"
#include "KitImage.h"

namespace skin {

namespace {

class PictureFile final : public ZyCImage {
public:
    explicit PictureFile(const char* path) { picture_.LoadFile(path ? path : ""); }
    const char* Draw(HDC dc, int x, int y, int width, int height) override {
        return picture_.Draw(dc, x, y, width, height) ? "1" : "0";
    }
    void Release() override { delete this; }

private:
    ~PictureFile() = default;
    kit::KitImage picture_;
};

}  // namespace

ZyCImage* CreatePictureFile(const char* path) { return new (std::nothrow) PictureFile(path); }

}  // namespace skin
