#include "SkinEngine.h"

#include <algorithm>

#include "AttributeForms.h"

namespace skin {

SkinEngine* SkinEngine::Create(const char* layout, size_t layoutLength, const char* registry,
                               size_t registryLength, const std::function<void()>& registryError) {
    std::unique_ptr<SkinEngine> engine(new (std::nothrow) SkinEngine());
    if (!engine) return nullptr;
    const std::string text = NormalizeLineEnds(layout, layoutLength);
    engine->document_.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    const TiXmlElement* root = engine->document_.FirstChildElement();
    // A document that does not parse gives no engine rather than one that
    // breaks at the first page.
    if (engine->document_.Error() || !root) return nullptr;

    if (!ParseImageRegistry(registry, registryLength, engine->registry_) && registryError) registryError();

    const char* src = root->Attribute("src");
    if (const ImageEntry* entry = src ? FindImageEntry(engine->Entries(), src) : nullptr) {
        engine->background_.LoadPngResource(SkinModule(), ResourceNumber(entry->path) & 0xFFFF);
    }
    for (const TiXmlElement* page = root->FirstChildElement(); page; page = page->NextSiblingElement()) {
        engine->pages_.push_back(page);
    }
    return engine.release();
}

SkinEngine::~SkinEngine() = default;

ImageEntries SkinEngine::Entries() const {
    ImageEntries entries;
    for (const auto& e : registry_) entries.push_back(e.get());
    return entries;
}

mainWindow* SkinEngine::FindWindow(HWND hwnd) const {
    for (const auto& w : windows_) {
        if (w->Window() == hwnd) return w.get();
    }
    return nullptr;
}

mainWindow* SkinEngine::WindowAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= windows_.size()) return nullptr;
    return windows_[static_cast<size_t>(index)].get();
}

void SkinEngine::AttachPage(HWND hwnd, int pageIndex) {
    // A page that does not exist binds nothing.
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= pages_.size()) return;
    PageBinding b;
    b.hwnd = hwnd;
    b.background = &background_;
    b.entries = Entries();
    b.page = pages_[static_cast<size_t>(pageIndex)];
    b.shared = &shared_;
    b.canvas = &canvas_;
    b.pictures = &pictures_;
    windows_.push_back(std::make_unique<mainWindow>(b));
}

void SkinEngine::Release() { delete this; }

void SkinEngine::PaintWindow(HWND hwnd) {
    if (mainWindow* w = FindWindow(hwnd)) w->PaintWindow();
}

int SkinEngine::MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, HintBuffer hint) {
    mainWindow* w = FindWindow(hwnd);
    return w ? w->MouseEvent(x, y, pressState, hint) : 0;
}

int SkinEngine::MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, char* hintText) {
    return MouseEvent(hwnd, x, y, pressState, HintBuffer{hintText, hintText ? kHintTextBytes : 0});
}

void SkinEngine::ResizeWindow(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    HRGN region = CreateRoundRectRgn(0, 0, client.right, client.bottom, 5, 5);
    // The window owns the region once it is set.
    if (region && !SetWindowRgn(hwnd, region, TRUE)) DeleteObject(region);
    InvalidateRect(hwnd, &client, FALSE);
}

HDC SkinEngine::GetCanvasDC() { return canvas_ ? canvas_.Full() : nullptr; }

void SkinEngine::DetachWindow(HWND hwnd) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [hwnd](const auto& w) { return w->Window() == hwnd; });
    if (it != windows_.end()) windows_.erase(it);
}

void SkinEngine::TickAnimations(HWND hwnd) {
    for (const auto& w : windows_) {
        if (w->Window() == hwnd) w->TickAnimations();
    }
}

}  // namespace skin
