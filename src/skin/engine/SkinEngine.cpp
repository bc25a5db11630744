/*
 * Builds the engine from the layout and registry texts, binds windows to layout pages and passes
 * each window's calls on to its page object. Create parses and remembers the pages; AttachPage
 * then makes one mainWindow per binding and hands it pointers to the background, canvas, picture
 * cache and shared values held here. The first bound window is special: the background follows its
 * scale, and it alone triggers the prefetch. Calls for a window that is not bound mostly do
 * nothing or return 0.
 */
#include "SkinEngine.h"

#include <algorithm>

#include "AttributeForms.h"
#include "Dpi.h"
#include "LayoutPlan.h"
#include "Resample.h"
#include "TextAndImage.h"

namespace skin {

SkinEngine* SkinEngine::Create(const char* layout, size_t layoutLength, const char* registry,
                               size_t registryLength, const std::function<void()>& registryError,
                               const char* overlayFile) {
    std::unique_ptr<SkinEngine> engine(new (std::nothrow) SkinEngine());
    if (!engine) return nullptr;
    // The pointer is kept, not the text, so the caller's string must outlive the engine.
    engine->overlayFile_ = overlayFile;
    const std::string text = NormalizeLineEnds(layout, layoutLength);
    engine->document_.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    const TiXmlElement* root = engine->document_.FirstChildElement();
    // A document that does not parse gives no engine rather than one that
    // breaks at the first page.
    if (engine->document_.Error() || !root) return nullptr;

    // A bad registry is not fatal: the engine goes on, and lookups of image ids find nothing.
    if (!ParseImageRegistry(registry, registryLength, engine->registry_) && registryError) registryError();

    const char* src = root->Attribute("src");
    if (const ImageEntry* entry = src ? FindImageEntry(engine->Entries(), src) : nullptr) {
        // Decoded by the first page, at its scale.
        engine->backgroundResource_ = ResourceNumber(entry->path) & 0xFFFF;
        engine->backgroundPending_ = true;
    }
    for (const TiXmlElement* page = root->FirstChildElement(); page; page = page->NextSiblingElement()) {
        // These point into document_, so they hold only while it keeps its elements. Their order
        // in the layout is the page index AttachPage takes.
        engine->pages_.push_back(page);
    }
    return engine.release();
}

SkinEngine::~SkinEngine() = default;

// Each call builds a new list, but the entries stay owned by registry_; the pointers are good as
// long as the engine lives.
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

// The index counts bound windows in the order they were attached, not pages of the layout.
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
    b.scale = Scale::For(framework::WindowDpi(hwnd));
    b.overlayFile = overlayFile_;
    if (windows_.empty()) {
        // The first page is what the user waits for; it draws the background
        // on the canvas, at its scale.
        PrefetchPictures(*b.page, b.scale);
        // Must come before the page object is made, since that receives the background by pointer.
        // It runs after the prefetch so that it can find the decoded picture in the cache.
        LoadBackground(b.scale);
    }
    windows_.push_back(std::make_unique<mainWindow>(b));
}

// Collects the resource numbers first and decodes them in one go. At a source scale of 2 each
// number is shifted by kDoubleScaleOffset, so the double-size pictures are fetched. Elements whose
// src has no registry entry are left out.
void SkinEngine::PrefetchPictures(const TiXmlElement& page, Scale scale) {
    const bool twin = kit::KitImage::SourceScaleFor(scale.Factor()) == 2;
    auto id = [twin](int number) { return twin ? number + kit::kDoubleScaleOffset : number; };
    std::vector<int> ids;
    if (backgroundPending_) ids.push_back(id(backgroundResource_));
    const ImageEntries entries = Entries();
    for (const ElementPlan& e : ReadPagePlan(page).elements) {
        if (e.kind != ElementKind::SystemButton && e.kind != ElementKind::Image) continue;
        if (const ImageEntry* entry = FindImageEntry(entries, e.attributes.src))
            ids.push_back(id(ResourceNumber(entry->path) & 0xFFFF));
    }
    pictures_.Prefetch(SkinModule(), ids);
}

// Decodes on first use even though it is const, hence the mutable members. This path loads the
// picture unscaled; once a page has been attached, LoadBackground has already cleared the pending
// flag.
const kit::KitImage& SkinEngine::BackgroundPicture() const {
    if (backgroundPending_) {
        backgroundPending_ = false;
        background_.LoadPngResource(SkinModule(), backgroundResource_);
    }
    return background_;
}

void SkinEngine::LoadBackground(Scale scale) {
    // Nothing to do without a picture in the layout, or when it is already decoded at this scale.
    if (backgroundResource_ == 0 || (!backgroundPending_ && scale == backgroundScale_)) return;
    backgroundPending_ = false;
    kit::KitImage picture;
    // Loaded into a local first: on failure the old picture and its scale stay, and a later call
    // with a different scale tries again.
    if (picture.LoadPngResourceScaled(SkinModule(), backgroundResource_, scale.Factor(), &pictures_)) {
        background_ = picture;
        backgroundScale_ = scale;
    }
}

void SkinEngine::SetWindowDpi(HWND hwnd, int dpi) {
    mainWindow* w = FindWindow(hwnd);
    if (!w) return;
    const Scale scale = Scale::For(dpi);
    // Only the first window redraws the canvas background; other windows share that canvas and
    // just rescale their own controls.
    if (w == First() && scale != backgroundScale_) {
        LoadBackground(scale);
        w->SetBackgroundPicture(background_);
        w->DrawBackground(0, 0);
    }
    w->Rescale(scale);
    // Comes after Rescale because the corner radius is taken from the page's scale.
    ResizeWindow(hwnd);
}

void SkinEngine::SetFocusControl(HWND hwnd, int id) {
    if (mainWindow* w = FindWindow(hwnd)) w->SetFocusControl(id);
}

void SkinEngine::SetFocusRect(HWND hwnd, const RECT* rect) {
    mainWindow* w = FindWindow(hwnd);
    if (!w) return;
    w->SetFocusRect(rect ? Rect{rect->left, rect->top, rect->right, rect->bottom} : Rect{});
}

// Lists title texts first, then the hit list. The return value is the full number of controls even
// when out is null or too small, so a caller can ask for the count first and allocate after.
int SkinEngine::GetPageControls(HWND hwnd, SkinControlInfo* out, int capacity) {
    mainWindow* w = FindWindow(hwnd);
    if (!w) return 0;
    int count = 0;
    auto put = [&](const BaseControl& c, int kind, const char* text) {
        if (out && count < capacity) {
            SkinControlInfo& info = out[count];
            info.id = c.Id();
            info.kind = kind;
            info.rect = {c.HitRect().left, c.HitRect().top, c.HitRect().right, c.HitRect().bottom};
            info.state = c.State();
            info.hidden = c.Hidden() ? 1 : 0;
            // Id 0 means no focus, so a control without an id is never reported as focused.
            info.focused = c.Id() != 0 && c.Id() == w->FocusControl() ? 1 : 0;
            // Stores a pointer, not a copy: it is good only while the control keeps that text
            // unchanged.
            info.text = text;
        }
        ++count;
    };
    for (BaseControl* c : w->Controls()) {
        if (c->TypeName() != "TitleText") continue;
        const auto* text = static_cast<const MyText*>(c);
        put(*c, kSkinText, text->Text().c_str());
        // Not drawn yet: its line starts at its place, a font high.
        if (out && count <= capacity && out[count - 1].rect.right <= out[count - 1].rect.left) {
            const Scale& s = w->GetScale();
            out[count - 1].rect = {s.Px(c->X()), s.Px(c->Y()), s.Px(c->X()) + 1, s.Px(c->Y() + text->FontHeight())};
        }
    }
    for (BaseControl* c : w->HitList()) put(*c, kSkinButton, c->Hint().c_str());
    return count;
}

// The engine must come from Create, and no pointer to it may be used after this.
void SkinEngine::Release() { delete this; }

void SkinEngine::PaintWindow(HWND hwnd) {
    if (mainWindow* w = FindWindow(hwnd)) w->PaintWindow();
}

int SkinEngine::MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, HintBuffer hint) {
    mainWindow* w = FindWindow(hwnd);
    return w ? w->MouseEvent(x, y, pressState, hint) : 0;
}

int SkinEngine::MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, char* hintText) {
    // A null text gets capacity 0, which CopyHint takes as no buffer.
    return MouseEvent(hwnd, x, y, pressState, HintBuffer{hintText, hintText ? kHintTextBytes : 0});
}

void SkinEngine::ResizeWindow(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const mainWindow* w = FindWindow(hwnd);
    const int corner = (w ? w->GetScale() : Scale::For(framework::WindowDpi(hwnd))).Px(5);
    HRGN region = CreateRoundRectRgn(0, 0, client.right, client.bottom, corner, corner);
    // The window owns the region once it is set.
    if (region && !SetWindowRgn(hwnd, region, TRUE)) DeleteObject(region);
    InvalidateRect(hwnd, &client, FALSE);
}

// Hands out the full-size canvas, because the caller may draw anywhere on it.
HDC SkinEngine::GetCanvasDC() { return canvas_ ? canvas_.Full() : nullptr; }

void SkinEngine::DetachWindow(HWND hwnd) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [hwnd](const auto& w) { return w->Window() == hwnd; });
    // Destroys the page object and moves later windows down one index. If the first window goes,
    // the next one becomes First and takes over the background and scrolling.
    if (it != windows_.end()) windows_.erase(it);
}

void SkinEngine::TickAnimations(HWND hwnd) {
    for (const auto& w : windows_) {
        if (w->Window() == hwnd) w->TickAnimations();
    }
}

}  // namespace skin
