/*
 * Builds the accessible view of a wizard page from the skin engine's control list, the real child
 * windows and what the site knows of focus and availability. Read assembles one flat list, and a
 * child number is a place in it counted from 1. Children, ChildOf and DoDefaultAction each read
 * the page afresh, so their numbers agree only while the page keeps the same entries. LabelOf
 * pairs a check box with its text, both for the name in Read and for the mark in FocusMarkFor.
 */
#include "PageReader.h"

#include <oleacc.h>

#include <algorithm>

#include "ControlNames.h"
#include "Controls.h"
#include "Dpi.h"
#include "PageOrder.h"
#include "Scale.h"
#include "Text.h"

namespace app {

namespace {

// Room for one page's skin controls; the engine's count is cut to it, so the loops stay inside the
// array.
constexpr int kMostControls = 64;

const names::ControlName* NameOf(int id) {
    for (const names::ControlName& c : names::kControls)
        if (c.id == id) return &c;
    return nullptr;
}

const char* TitleOf(int page) {
    for (const names::PageName& p : names::kPages)
        if (p.page == page) return p.title;
    return "";
}

RECT ToScreen(HWND window, RECT r) {
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Strict on both sides, so rows that only touch do not overlap: 10 to 20 and 20 to 30 give false.
bool Overlaps(const RECT& a, const RECT& b) { return a.top < b.bottom && b.top < a.bottom; }

RECT InWindow(HWND window, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// With a box ending at 40 and texts on its row starting at 35, 90 and 46, the first is skipped, 90
// is taken and then 46 replaces it. On equal starts the earlier index stays.
int LabelOf(const SkinControlInfo* infos, int count, HWND window, HWND box) {
    const RECT r = InWindow(window, box);
    int best = -1;
    for (int i = 0; i < count; ++i) {
        const RECT& t = infos[i].rect;
        if (infos[i].kind != kSkinText || t.left < r.right || !Overlaps(t, r)) continue;
        if (best < 0 || t.left < infos[best].rect.left) best = i;
    }
    return best;
}

RECT FocusMarkFor(DllApp* engine, HWND window, HWND control) {
    RECT mark = InWindow(window, control);
    // Only a control that answers as a button is joined with a label; any other is marked by its
    // own rectangle. & binds tighter than &&, so without an engine no message is sent.
    if (engine && SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) {
        SkinControlInfo infos[kMostControls];
        const int count = std::min(engine->GetPageControls(window, infos, kMostControls), kMostControls);
        const int label = LabelOf(infos, count, window, control);
        if (label >= 0) UnionRect(&mark, &mark, &infos[label].rect);
    }
    const int gap = skin::Scale::For(framework::WindowDpi(window)).Px(2);
    // The gap goes on last and so surrounds both: a box from 10 to 23 with a label from 28 to 120
    // and a gap of 2 is marked from 8 to 122.
    InflateRect(&mark, gap, gap);
    return mark;
}

std::vector<PageReader::Entry> PageReader::Read() {
    std::vector<Entry> out;
    const int page = Page();
    const HWND window = site_.PageWindow(page);
    DllApp* engine = site_.Engine();
    if (!window || !engine) return out;
    SkinControlInfo infos[kMostControls];
    const int count = std::min(engine->GetPageControls(window, infos, kMostControls), kMostControls);
    const HWND focus = GetFocus();
    // The site's focused identifier belongs to the page it shows, so another page gets 0, for
    // none.
    const int focusedId = site_.ShownPage() == page ? site_.FocusedId() : 0;

    RECT client{};
    GetClientRect(window, &client);
    const skin::Scale scale = skin::Scale::For(framework::WindowDpi(window));
    framework::AccessibleItem title;
    title.name = TitleOf(page);
    title.role = ROLE_SYSTEM_STATICTEXT;
    title.state = STATE_SYSTEM_READONLY;
    title.screen = ToScreen(window, RECT{0, 0, client.right, scale.Px(95)});  // the header picture
    out.push_back({0, title});

    // A check box is named by the page's text that starts right of it on its row.
    std::vector<bool> label(static_cast<size_t>(count), false);
    // Marks the text as used, so that the loop over the texts below does not list it a second
    // time.
    auto labelOf = [&](HWND box) -> std::string {
        const int best = LabelOf(infos, count, window, box);
        if (best < 0) return {};
        label[static_cast<size_t>(best)] = true;
        return framework::Utf8FromGbk(infos[best].text ? infos[best].text : "");
    };

    // Kept apart because the check boxes must claim their labels before the free texts are listed,
    // yet the controls follow the texts in the result.
    std::vector<Entry> acting;
    for (const int id : OrderOf(page).ids) {
        const names::ControlName* known = NameOf(id);
        framework::AccessibleItem item;
        if (IsSkinButton(id)) {
            const SkinControlInfo* info = nullptr;
            for (int i = 0; i < count; ++i)
                if (infos[i].kind == kSkinButton && infos[i].id == id) info = &infos[i];
            if (!info) continue;
            const bool link = known && known->role == names::Role::Link;
            item.name = known ? known->name : "";
            item.role = link ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_PUSHBUTTON;
            item.state = STATE_SYSTEM_FOCUSABLE | (link ? STATE_SYSTEM_LINKED : 0);
            // A skin button has no window to hold the focus: the page's window holds it and the
            // site tells which button is meant.
            if (focus == window && focusedId == id) item.state |= STATE_SYSTEM_FOCUSED;
            if (info->state == 3) item.state |= STATE_SYSTEM_PRESSED;
            if (info->hidden) item.state |= STATE_SYSTEM_INVISIBLE;
            if (!site_.Available(id)) item.state |= STATE_SYSTEM_UNAVAILABLE;
            item.screen = ToScreen(window, info->rect);
            item.action = link ? names::kJump : names::kPress;
        } else {
            const HWND control = site_.ControlWindow(id);
            // A real control missing from the names table has no role to report and is left out; a
            // skin button in that case stays, with an empty name.
            if (!control || !known) continue;
            GetWindowRect(control, &item.screen);
            item.state = STATE_SYSTEM_FOCUSABLE;
            if (!IsWindowVisible(control)) item.state |= STATE_SYSTEM_INVISIBLE;
            if (focus == control) item.state |= STATE_SYSTEM_FOCUSED;
            if (!IsWindowEnabled(control)) item.state |= STATE_SYSTEM_UNAVAILABLE;
            if (known->role == names::Role::CheckBox) {
                item.name = labelOf(control);
                item.role = ROLE_SYSTEM_CHECKBUTTON;
                const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (checked) item.state |= STATE_SYSTEM_CHECKED;
                item.action = checked ? names::kUncheck : names::kCheck;
            } else {
                item.name = known->name ? known->name : "";
                item.role = ROLE_SYSTEM_TEXT;
                if (known->role == names::Role::ReadOnlyText) item.state |= STATE_SYSTEM_READONLY;
                item.value = framework::WindowText(control);
            }
        }
        acting.push_back({id, item});
    }

    for (int i = 0; i < count; ++i) {
        if (infos[i].kind != kSkinText || label[static_cast<size_t>(i)]) continue;
        framework::AccessibleItem text;
        text.name = framework::Utf8FromGbk(infos[i].text ? infos[i].text : "");
        text.role = ROLE_SYSTEM_STATICTEXT;
        text.state = STATE_SYSTEM_READONLY;
        text.screen = ToScreen(window, infos[i].rect);
        out.push_back({0, text});
    }
    int percent = 0;
    if (const HWND bar = page == site_.ShownPage() ? site_.ProgressBar(&percent) : nullptr) {
        framework::AccessibleItem progress;
        progress.name = names::kProgressName;
        progress.role = ROLE_SYSTEM_PROGRESSBAR;
        progress.state = STATE_SYSTEM_READONLY;
        GetWindowRect(bar, &progress.screen);
        progress.value = std::to_string(percent) + "%";
        out.push_back({kProgressEntry, progress});
    }
    // After the title, two free texts and the bar, the first control is child 5.
    out.insert(out.end(), acting.begin(), acting.end());
    return out;
}

framework::AccessibleItem PageReader::Self() {
    framework::AccessibleItem self;
    const int page = Page();
    const HWND window = site_.PageWindow(page);
    self.name = TitleOf(page);
    self.role = page == PAGE_CONFIRM ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_CLIENT;
    self.state = STATE_SYSTEM_FOCUSABLE;
    if (window && GetFocus() == window) self.state |= STATE_SYSTEM_FOCUSED;
    if (window) GetWindowRect(window, &self.screen);
    return self;
}

std::vector<framework::AccessibleItem> PageReader::Children() {
    std::vector<framework::AccessibleItem> items;
    for (Entry& e : Read()) items.push_back(std::move(e.item));
    return items;
}

// Texts share the identifier 0, so 0 is turned away rather than matched to the title.
long PageReader::ChildOf(int id) {
    const std::vector<Entry> entries = Read();
    for (size_t i = 0; i < entries.size(); ++i)
        if (id != 0 && entries[i].id == id) return static_cast<long>(i + 1);
    return 0;
}

long PageReader::FocusedChild() {
    const int page = Page();
    const HWND window = site_.PageWindow(page);
    const HWND focus = GetFocus();
    if (!window || !focus || site_.ShownPage() != page) return -1;
    const int id = site_.FocusedId();
    // A real control holds the focus itself, so the site's identifier is tried first; failing
    // that, focus on the page's window means the page, 0, and anything else -1.
    if (const long child = id ? ChildOf(id) : 0) return child;
    return focus == window ? 0 : -1;
}

bool PageReader::DoDefaultAction(long child) {
    const std::vector<Entry> entries = Read();
    if (child < 1 || static_cast<size_t>(child) > entries.size()) return false;
    const Entry& e = entries[static_cast<size_t>(child - 1)];
    // Texts have identifier 0 and the progress bar a negative one; text fields get no action in
    // Read.
    if (e.id <= 0 || e.item.action.empty()) return false;
    site_.Activate(e.id);
    return true;
}

}  // namespace app
