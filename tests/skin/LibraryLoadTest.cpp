// Another program loads the built setup executable as a library, takes the
// engine from its getPointer export and paints pages with it. The pixels
// must match the engine linked into this test, page for page.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "PngCodec.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SkinTestSupport.h"

namespace {

using namespace skin_test;

// GetPointerFn and CreateImageFn come from DllApp.h, with the exports' calling
// convention: a caller declaring another one would unbalance the 32-bit stack.
// On i686 a convention is part of the function's type.
static_assert(std::is_same_v<GetPointerFn, decltype(&getPointer)>);
static_assert(std::is_same_v<CreateImageFn, decltype(&createImage)>);

// Wine does not relocate an executable that a program loads as a library, so
// this test program is linked away from the setup's preferred base and checks
// that the setup got it.
bool AtPreferredBase(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return reinterpret_cast<ULONG_PTR>(base) == nt->OptionalHeader.ImageBase;
}

// Windows resolves an executable's imports when a program loads it as a
// library; Wine does that for DLLs only and leaves the thunks unbound. Bind
// them here as the Windows loader would, so the test runs the same code path.
bool BindImports(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return true;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        HMODULE dll = LoadLibraryA(reinterpret_cast<const char*>(base + d->Name));
        if (!dll) return false;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // A slot that no longer holds its name's address is bound already.
            if (slots->u1.Function != names->u1.AddressOfData) continue;
            FARPROC f = IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)
                            ? GetProcAddress(dll, MAKEINTRESOURCEA(IMAGE_ORDINAL(names->u1.Ordinal)))
                            : GetProcAddress(dll, reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            if (!f) return false;
            DWORD old = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(f);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        }
    }
    return true;
}

std::string ModuleResource(HMODULE m, int id) { return framework::ResourceText(m, static_cast<WORD>(id), "xml"); }

// The window's client pixels, read back after a paint.
std::vector<uint32_t> ReadWindow(HWND hwnd, int w, int h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC window = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP bitmap = CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, window, 0, 0, SRCCOPY);
        GdiFlush();
        std::memcpy(pixels.data(), bits, pixels.size() * 4);
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

std::vector<uint32_t> SurfacePixels(const kit::Surface& s) {
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(s.Bits());
    std::vector<uint32_t> pixels(p, p + static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()));
    for (auto& v : pixels) v &= 0xFFFFFF;
    return pixels;
}

size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

class LoadedSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryA(KELVO_SETUP_EXE);
        if (module_ && AtPreferredBase(module_) && BindImports(module_)) {
            getPointer_ = reinterpret_cast<GetPointerFn>(reinterpret_cast<void*>(GetProcAddress(module_, "getPointer")));
            createImage_ = reinterpret_cast<CreateImageFn>(reinterpret_cast<void*>(GetProcAddress(module_, "createImage")));
        }
    }
    // The module stays loaded: nothing of it may run after it is gone.

    void SetUp() override {
        ASSERT_NE(module_, nullptr) << "cannot load " << KELVO_SETUP_EXE;
        ASSERT_TRUE(AtPreferredBase(module_)) << "loaded at " << static_cast<void*>(module_);
        ASSERT_NE(getPointer_, nullptr);
        ASSERT_NE(createImage_, nullptr);
    }

    static HMODULE module_;
    static GetPointerFn getPointer_;
    static CreateImageFn createImage_;
};

HMODULE LoadedSetup::module_ = nullptr;
GetPointerFn LoadedSetup::getPointer_ = nullptr;
CreateImageFn LoadedSetup::createImage_ = nullptr;

class VisibleWindow {
public:
    VisibleWindow(int w, int h) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KelvoLibraryTestWindow";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "library test", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                                nullptr, nullptr, wc.hInstance, nullptr);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    ~VisibleWindow() { DestroyWindow(hwnd_); }
    VisibleWindow(const VisibleWindow&) = delete;
    VisibleWindow& operator=(const VisibleWindow&) = delete;
    HWND Get() const { return hwnd_; }

private:
    HWND hwnd_;
};

TEST_F(LoadedSetup, CarriesItsOwnSkinDocuments) {
    const std::string layout = ModuleResource(module_, IDR_SKIN_LAYOUT), registry = ModuleResource(module_, IDR_IMAGE_REGISTRY);
    EXPECT_EQ(layout, Resource(IDR_SKIN_LAYOUT, "xml"));
    EXPECT_EQ(registry, Resource(IDR_IMAGE_REGISTRY, "xml"));
    EXPECT_NE(layout.find("<Page1"), std::string::npos);
}

TEST_F(LoadedSetup, PaintsEachPageAsTheLinkedEngineComposesIt) {
    const std::string layout = ModuleResource(module_, IDR_SKIN_LAYOUT), registry = ModuleResource(module_, IDR_IMAGE_REGISTRY);
    DllApp* app = getPointer_(layout.data(), static_cast<unsigned long>(layout.size()), registry.data(),
                              static_cast<unsigned long>(registry.size()));
    ASSERT_NE(app, nullptr);
    EnginePtr linked = ShippedEngine();
    ASSERT_TRUE(linked);

    const SIZE sizes[] = {{511, 401}, {511, 401}, {511, 401}, {511, 401}, {511, 401}, {340, 150}};
    // Page 0 owns the shared canvas, so it is bound first and kept.
    VisibleWindow owner(sizes[0].cx, sizes[0].cy);
    TestWindow linkedOwner;
    app->AttachPage(owner.Get(), 0);
    linked->AttachPage(linkedOwner.Get(), 0);
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        VisibleWindow own(sizes[page].cx, sizes[page].cy);
        TestWindow twin;
        const HWND target = page == 0 ? owner.Get() : own.Get();
        if (page != 0) {
            app->AttachPage(target, page);
            linked->AttachPage(twin.Get(), page);
        }
        skin::mainWindow* expected = linked->FindWindow(page == 0 ? linkedOwner.Get() : twin.Get());
        ASSERT_NE(expected, nullptr);
        const auto& want = expected->Compose();
        ASSERT_EQ(want.Width(), sizes[page].cx);

        app->PaintWindow(target);
        const auto got = ReadWindow(target, want.Width(), want.Height());
        EXPECT_EQ(Differences(got, SurfacePixels(want)), 0u);
        if (page != 0) app->DetachWindow(target);
    }
    app->Release();
}

TEST_F(LoadedSetup, HoverRepaintsTheButtonUnderTheMouse) {
    const std::string layout = ModuleResource(module_, IDR_SKIN_LAYOUT), registry = ModuleResource(module_, IDR_IMAGE_REGISTRY);
    DllApp* app = getPointer_(layout.data(), static_cast<unsigned long>(layout.size()), registry.data(),
                              static_cast<unsigned long>(registry.size()));
    ASSERT_NE(app, nullptr);
    VisibleWindow window(511, 401);
    app->AttachPage(window.Get(), 0);
    app->PaintWindow(window.Get());
    const auto before = ReadWindow(window.Get(), 511, 401);

    char hint[100] = {};
    app->MouseEvent(window.Get(), 480, 12, 0, hint);  // over the close button at 474
    app->PaintWindow(window.Get());
    const auto hovered = ReadWindow(window.Get(), 511, 401);
    size_t changed = 0, outside = 0;
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 511; ++x) {
            const size_t i = static_cast<size_t>(y) * 511 + static_cast<size_t>(x);
            if (before[i] == hovered[i]) continue;
            ++changed;
            if (x < 474 || y > 40) ++outside;
        }
    EXPECT_GT(changed, 20u);
    EXPECT_EQ(outside, 0u);

    app->MouseEvent(window.Get(), 0, 0, 0, hint);  // the mouse leaves
    app->PaintWindow(window.Get());
    EXPECT_EQ(Differences(ReadWindow(window.Get(), 511, 401), before), 0u);
    app->Release();
}

TEST_F(LoadedSetup, CreateImageLoadsAPictureFileAndDrawsIt) {
    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "kpi", 0, path), 0u);
    // 2 x 1: one opaque red pixel, one fully transparent one.
    const uint8_t bgra[] = {0, 0, 255, 255, 0, 0, 0, 0};
    kit::Picture picture;
    picture.Assign(2, 1, std::vector<uint8_t>(bgra, bgra + 8), true);
    ASSERT_TRUE(kit::WritePngFile(path, picture));

    ZyCImage* image = createImage_(path);
    ASSERT_NE(image, nullptr);
    kit::Surface canvas = kit::Surface::Dib(4, 1);
    ASSERT_TRUE(canvas);
    std::memset(canvas.Bits(), 0x40, 16);
    image->Draw(canvas.Dc(), 0, 0, 4, 1);  // scaled twice as wide
    EXPECT_EQ(Pixel(canvas, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(canvas, 1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(canvas, 2, 0), (Rgb{0x40, 0x40, 0x40}));
    EXPECT_EQ(Pixel(canvas, 3, 0), (Rgb{0x40, 0x40, 0x40}));
    image->Release();
    DeleteFileA(path);
}

}  // namespace
