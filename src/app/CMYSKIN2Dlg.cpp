#include "CMYSKIN2Dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "DllSearch.h"
#include "Dpi.h"
#include "ExitCodes.h"
#include "PageOrder.h"
#include "guards/InstallLog.h"
#include "MessageBoxReporter.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SetupTexts.h"
#include "Text.h"

namespace {

// comctl32 is no KnownDLL: looked up in the system folder, not imported.
void InitCommonControlsFromSystem() {
    HMODULE comctl = framework::LoadSystemDll("comctl32.dll");
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = comctl ? reinterpret_cast<InitFn>(
                             reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")))
                       : nullptr;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    if (init) init(&controls);
}

}  // namespace

CMYSKIN2Dlg::CMYSKIN2Dlg(install::InstallSettings settings)
    : Dialog(IDD_MAIN),
      settings_(std::move(settings)),
      icon_(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP))),
      reporter_(std::make_shared<install::MessageBoxReporter>()),
      exitCode_(app::kExitCancelled) {}

CMYSKIN2Dlg::~CMYSKIN2Dlg() = default;

std::string CMYSKIN2Dlg::GetInstallPath() { return pathField_.Text(); }

bool CMYSKIN2Dlg::OnInitDialog() {
    if (!SetUp()) {
        install::LogFailure("the wizard could not be built", GetLastError());
        damaged_ = true;
        EndDialog(IDABORT);
        return false;
    }
    OnPageShown();
    return false;  // the focus is set
}

// Everything the wizard needs, built once; false when the installer's own
// resources cannot make it.
bool CMYSKIN2Dlg::SetUp() {
    SetWindowTextW(hwnd_, framework::Wide(app::texts::kProductName).c_str());  // the taskbar button's text
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    if (!agreement_.Bind(hwnd_, IDC_AGREE) || !autoStart_.Bind(hwnd_, IDC_AUTO_START) ||
        !runNow_.Bind(hwnd_, IDC_RUN_NOW))
        return false;

    HMODULE module = GetModuleHandleW(nullptr);
    framework::ResourceBytes layout, registry;
    if (!framework::FindResourceBytes(module, IDR_SKIN_LAYOUT, "xml", layout) ||
        !framework::FindResourceBytes(module, IDR_IMAGE_REGISTRY, "xml", registry))
        return false;
    com_.emplace();
    trackLeave_ = true;
    scale_ = skin::Scale::For(framework::WindowDpi(hwnd_));
    framework::KeepDialogLayout(hwnd_);
    // No fade overlay file: the installer reads nothing from its current
    // directory.
    engine_.Reset(app::CreateSkinEngine(reinterpret_cast<const char*>(layout.data),
                                        static_cast<unsigned long>(layout.size),
                                        reinterpret_cast<const char*>(registry.data),
                                        static_cast<unsigned long>(registry.size), nullptr));
    if (!engine_) return false;
    engine_.Get()->AttachPage(hwnd_, PAGE_WELCOME);

    // The welcome page goes on screen first: the rest is built behind it,
    // hidden, before the first click is read. Nothing of the later pages may show.
    runNow_.Hide();
    agreement_.SetChecked(true);
    // A deployment tool's SYSTEM run starts nothing on a desktop that is
    // nobody's: the box says so instead of promising a start.
    runNow_.SetChecked(settings_.places.startProduct);
    runNow_.Enable(settings_.places.startProduct);
    autoStart_.SetChecked(true);
    autoStart_.Hide();
    // The template's dialog units follow the system font, not the skin; the
    // hosts made later stand at the window's corner, so the places hold there.
    PlaceControls();
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(hwnd_, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Loading comctl32 registers its classes, tens of milliseconds; the
    // welcome page uses none, only the folder browser of a later page does.
    InitCommonControlsFromSystem();
    if (!MakeRichEdits()) return false;
    PlaceControls();

    if (!MakePageHosts()) return false;
    // A typed path in Chinese shows the same glyphs on any code page; 8.25
    // points, the size it has at 96 DPI, at any DPI.
    pathField_.SetCharset(GB2312_CHARSET, 165);
    runNow_.SetParent(finishHost_->Handle());
    runNow_.Show();  // within its hidden host
    return true;
}

// Loading riched20 and making the first rich edit take tens of
// milliseconds that the welcome page, which has none, need not wait for.
bool CMYSKIN2Dlg::MakeRichEdits() {
    // riched20 is no KnownDLL: looked up in the system folder, not imported.
    if (!framework::LoadSystemDll("riched20.dll")) {
        install::LogFailure("riched20.dll not loaded", GetLastError());
        return false;
    }
    // As the dialog manager makes a template's controls: its font, no
    // parent notes; hidden, as later pages' controls are.
    const WPARAM font = static_cast<WPARAM>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    auto make = [this, font](int id, DWORD style) {
        const HWND made = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"RichEdit20W", L"", WS_CHILD | style, 0, 0, 0, 0,
                                          hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                          GetModuleHandleW(nullptr), nullptr);
        if (made) SendMessageW(made, WM_SETFONT, font, FALSE);
        return made != nullptr;
    };
    return make(IDC_LICENCE_TEXT, ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_BORDER | WS_VSCROLL | WS_TABSTOP) &&
           // Scrolls sideways: a path may be longer than the field.
           make(IDC_INSTALL_PATH, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP) &&
           licenceText_.Bind(hwnd_, IDC_LICENCE_TEXT) && pathField_.Bind(hwnd_, IDC_INSTALL_PATH);
}

void CMYSKIN2Dlg::PlaceControls() {
    const skin::Scale& s = scale_;
    auto place = [&s](const framework::Control& c, int x, int y, int width, int height) {
        c.Move(s.Px(x), s.Px(y), s.Px(width), s.Px(height));
    };
    place(agreement_, 12, 372, 12, 16);
    place(licenceText_, 16, 131, 479, 220);
    place(pathField_, 69, 145, 326, 25);
    place(autoStart_, 39, 199, 12, 16);
    place(runNow_, 57, 165, 12, 16);
}

void CMYSKIN2Dlg::OnDpiChanged(int dpi, const RECT& suggested) {
    scale_ = skin::Scale::For(dpi);
    if (engine_) {
        engine_.Get()->SetWindowDpi(hwnd_, scale_.dpi);
        for (const auto* host : {&optionsHost_, &progressHost_, &licenceHost_, &finishHost_})
            if (*host) engine_.Get()->SetWindowDpi((*host)->Handle(), scale_.dpi);
    }
    PlaceControls();
    const skin::Scale& s = scale_;
    if (slideshow_) {
        MoveWindow(slideshow_->Handle(), s.Px(1), s.Px(95), s.Px(479), s.Px(259), TRUE);
        slideshow_->LoadPictures(s);
    }
    if (progressBar_) {
        SetWindowPos(progressBar_->Handle(), nullptr, s.Px(38), s.Px(321), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        progressBar_->Init(s);
    }
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Filled when the licence page is first shown: laying out the whole text
// takes a rich edit tens of milliseconds that the first page need not wait for.
void CMYSKIN2Dlg::FillLicence() {
    if (licenceFilled_) return;
    licenceFilled_ = true;
    licenceText_.SetSelectionFormat(200, RGB(0, 0, 0), app::texts::kLicenceFace, GB2312_CHARSET);
    // Stored as GBK, whatever code page this machine runs.
    const std::string text =
        framework::Utf8FromGbk(framework::ResourceText(GetModuleHandleW(nullptr), IDR_LICENCE_TEXT, "txt"));
    licenceText_.SelectNone();
    licenceText_.ReplaceSelection(text);
    // The caret ends after the text; a reader starts at the title.
    licenceText_.ShowStart();
}

bool CMYSKIN2Dlg::MakePageHosts() {
    DllApp* engine = engine_.Get();
    auto host = [&](std::unique_ptr<ZyStatci>& made, int page) {
        made = std::make_unique<ZyStatci>(engine, *this, page);
        if (!made->Create(hwnd_)) return false;
        engine->AttachPage(made->Handle(), page);
        made->Hide();
        return true;
    };
    if (!host(optionsHost_, PAGE_OPTIONS)) return false;
    pathField_.Hide();
    pathField_.SetParent(optionsHost_->Handle());
    if (!host(progressHost_, PAGE_PROGRESS)) return false;

    slideshow_ = std::make_unique<ZyPage3>();
    const skin::Scale& s = scale_;
    if (!slideshow_->Create(hwnd_, RECT{s.Px(1), s.Px(95), s.Px(480), s.Px(354)})) return false;
    ::SetParent(slideshow_->Handle(), progressHost_->Handle());
    const bool pictures = slideshow_->LoadPictures(s);

    progressBar_ = std::make_unique<ZyProcess>();
    if (!progressBar_->Create(hwnd_, s.Px(38), s.Px(321))) return false;
    ::SetParent(progressBar_->Handle(), progressHost_->Handle());
    progressBar_->SetBackdrop(slideshow_.get());
    progressBar_->OnPercentChange([this] {
        framework::NotifyAccessible(EVENT_OBJECT_VALUECHANGE, progressHost_->Handle(),
                                    progressHost_->ChildOf(app::PageReader::kProgressEntry));
    });

    if (!host(finishHost_, PAGE_FINISH) || !host(licenceHost_, PAGE_LICENCE)) return false;
    licenceText_.SetParent(licenceHost_->Handle());
    return progressBar_->Init(s) && pictures;
}

bool CMYSKIN2Dlg::PreTranslateMessage(MSG& msg) {
    if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
    if (msg.message == WM_LBUTTONDOWN && msg.hwnd == ControlWindow(GetDlgCtrlID(msg.hwnd))) {
        // A click gives a real control the focus, and the mark with it.
        const int id = GetDlgCtrlID(msg.hwnd);
        const auto& ids = app::OrderOf(ShownPage()).ids;
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) FocusItem(id);
        return false;
    }
    if (msg.message != WM_KEYDOWN) return false;
    switch (msg.wParam) {
    case VK_RETURN:
    case VK_ESCAPE:
        return true;  // nothing anywhere in the wizard
    case VK_TAB:
        MoveFocus(GetKeyState(VK_SHIFT) >= 0);
        return true;
    case VK_SPACE:
        // A real control takes its own Space (a check box toggles).
        if (skinFocus_ == 0 || msg.hwnd != PageWindow(ShownPage())) return false;
        Press(skinFocus_);
        return true;
    default:
        return false;
    }
}

int CMYSKIN2Dlg::ShownPage() const {
    auto shown = [](const std::unique_ptr<ZyStatci>& host) { return host && IsWindowVisible(host->Handle()); };
    if (shown(finishHost_)) return PAGE_FINISH;
    if (shown(progressHost_)) return PAGE_PROGRESS;
    if (shown(optionsHost_)) return PAGE_OPTIONS;
    if (shown(licenceHost_)) return PAGE_LICENCE;
    return PAGE_WELCOME;
}

ZyStatci* CMYSKIN2Dlg::HostOf(int page) const {
    for (const auto* host : {&optionsHost_, &progressHost_, &licenceHost_, &finishHost_})
        if (*host && (*host)->Page() == page) return host->get();
    return nullptr;
}

HWND CMYSKIN2Dlg::PageWindow(int page) const {
    if (page == PAGE_WELCOME) return hwnd_;
    const ZyStatci* host = HostOf(page);
    return host ? host->Handle() : nullptr;
}

HWND CMYSKIN2Dlg::ControlWindow(int id) const {
    switch (id) {
    case IDC_AGREE: return agreement_.Handle();
    case IDC_AUTO_START: return autoStart_.Handle();
    case IDC_RUN_NOW: return runNow_.Handle();
    case IDC_INSTALL_PATH: return pathField_.Handle();
    case IDC_LICENCE_TEXT: return licenceText_.Handle();
    default: return nullptr;
    }
}

int CMYSKIN2Dlg::FocusedId() const {
    const HWND focus = GetFocus();
    if (!focus) return 0;
    const int page = ShownPage();
    if (focus == PageWindow(page)) return skinFocus_;
    for (const int id : app::OrderOf(page).ids)
        if (!app::IsSkinButton(id) && (focus == ControlWindow(id) || IsChild(ControlWindow(id), focus))) return id;
    return 0;
}

bool CMYSKIN2Dlg::Available(int id) const {
    // Next and Accept do nothing until the agreement is given.
    if (id == IDS_NEXT || id == IDS_ACCEPT) return agreement_.Checked();
    return true;
}

HWND CMYSKIN2Dlg::ProgressBar(int* percent) const {
    if (!progressBar_ || ShownPage() != PAGE_PROGRESS) return nullptr;
    if (percent) *percent = progressBar_->Percent();
    return progressBar_->Handle();
}

void CMYSKIN2Dlg::Activate(int id) { Post(WM_SKIN_ACTIVATE, static_cast<WPARAM>(id)); }

void CMYSKIN2Dlg::Press(int id) {
    const int page = ShownPage();
    const auto& ids = app::OrderOf(page).ids;
    // An action for a page already gone does nothing.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return;
    if (!app::IsSkinButton(id)) {
        // A screen reader's click on a disabled box changes nothing either.
        if (IsWindowEnabled(ControlWindow(id))) SendMessageW(ControlWindow(id), BM_CLICK, 0, 0);
        return;
    }
    if (page == PAGE_WELCOME) {
        PressWelcome(id);
    } else if (ZyStatci* host = HostOf(page)) {
        host->Activate(id);
    }
}

void CMYSKIN2Dlg::FocusItem(int id) {
    if (!engine_ || id == 0) return;
    const HWND window = PageWindow(ShownPage());
    if (!window) return;
    ZyStatci* host = HostOf(ShownPage());
    if (!app::IsSkinButton(id)) {
        skinFocus_ = 0;
        const RECT mark = app::FocusMarkFor(engine_.Get(), window, ControlWindow(id));
        engine_.Get()->SetFocusRect(window, &mark);
        SetFocus(ControlWindow(id));
    } else {
        skinFocus_ = id;
        engine_.Get()->SetFocusControl(window, id);
        SetFocus(window);
    }
    // Also for a real control: the page describes it (its name is the
    // page's text beside it), what Windows says of the window alone is less.
    const long child = host ? host->ChildOf(id) : reader_.ChildOf(id);
    framework::NotifyAccessible(EVENT_OBJECT_FOCUS, window, child);
}

void CMYSKIN2Dlg::MoveFocus(bool forward) {
    // The keyboard is in use: focus marks show from now on.
    SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    const app::PageOrder& order = app::OrderOf(ShownPage());
    FocusItem(app::NextFocusable(order, FocusedId(), forward, [this](int id) {
        return app::IsSkinButton(id) || IsWindowEnabled(ControlWindow(id));
    }));
}

void CMYSKIN2Dlg::OnPageShown() {
    FocusItem(app::OrderOf(ShownPage()).main);
    framework::NotifyAccessible(EVENT_OBJECT_NAMECHANGE, hwnd_, CHILDID_SELF);
    framework::NotifyAccessible(EVENT_OBJECT_REORDER, hwnd_, CHILDID_SELF);
}
