#include "ZyStatci.h"

#include "InstallFileList.h"
#include "InstallPreflight.h"
#include "ResourceIds.h"
#include "SetupTexts.h"
#include "SkinEngineOwner.h"

namespace {

// The wizard's preflight asks and tells in message boxes over the page.
class MessageBoxQuestions : public app::PreflightQuestions {
public:
    explicit MessageBoxQuestions(HWND owner) : owner_(owner) {}
    bool ConfirmOverwrite() override {
        return MessageBoxA(owner_, app::texts::kOverwriteQuestion, app::texts::kOverwriteCaption, MB_YESNO) ==
               IDYES;
    }
    void Tell(const char* text) override { MessageBoxA(owner_, text, app::texts::kAppName, MB_OK); }

private:
    HWND owner_;
};

}  // namespace

bool ZyStatci::Create(HWND parent) {
    constexpr UINT_PTR kHostId = 0xFFFF;
    return StaticControl::Create("", WS_VISIBLE | WS_CLIPCHILDREN | SS_NOTIFY, RECT{0, 0, 500, 450}, parent,
                                 kHostId);
}

bool ZyStatci::OnMessage(framework::Message& m) {
    app::HintBuffer hint;
    switch (m.id) {
    case WM_PAINT:
        app::PaintSkinned(engine_, hwnd_);
        return true;
    case WM_ERASEBKGND:
        m.result = FALSE;  // the skin paints every pixel
        return true;
    case WM_MOUSEMOVE:
        engine_->MouseEvent(hwnd_, m.X(), m.Y(), pressed_ ? 1 : 0, hint.text);
        if (pressHit_ == 0 && pressed_) DragMainWindow(m.X(), m.Y());
        return false;
    case WM_LBUTTONUP:
        engine_->MouseEvent(hwnd_, m.X(), m.Y(), 0, hint.text);
        pressed_ = false;
        ReleaseCapture();
        return false;
    case WM_LBUTTONDOWN:
        return OnPress(m.X(), m.Y());
    default:
        return false;
    }
}

// True when the press is handled whole (the preflight stopped it).
bool ZyStatci::OnPress(int x, int y) {
    app::HintBuffer hint;
    pressHit_ = engine_->MouseEvent(hwnd_, x, y, 1, hint.text);
    pressed_ = true;
    SetCapture(hwnd_);
    if (pressHit_ == 0) dragAnchor_ = {x, y};
    if (pressHit_ == IDS_INSTALL) {
        // The preflight may ask; the press is over for the mouse.
        ReleaseCapture();
        pressed_ = false;
        MessageBoxQuestions questions(hwnd_);
        const app::PreflightResult result =
            app::RunInstallPreflight(owner_.PathField().Text(), questions, install::InstallFileList());
        if (result.Quits()) owner_.EndWizard(result.stop);
        if (!result.Ready()) return true;
        // The worker reads the directory from the field.
        owner_.PathField().SetText(result.dir);
        PostMessageA(owner_.MainHandle(), WM_START_INSTALL, 0, 0);
    }
    Dispatch(pressHit_);
    return false;
}

void ZyStatci::Dispatch(int pressHit) {
    HWND main = owner_.MainHandle();
    switch (pressHit) {
    case IDS_BROWSE:
        PostMessageA(main, WM_BROWSE_FOLDER, 0, 0);
        break;
    case IDS_ACCEPT:
        if (owner_.AgreementChecked()) {
            Hide();
            PostMessageA(main, WM_SHOW_OPTIONS, 0, 0);
        }
        break;
    case IDS_LICENCE_CANCEL:
        PostMessageA(main, WM_CLOSE, 0, 0);
        break;
    case IDS_CLOSE:
        // Beyond the welcome page the installer closes without asking.
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case IDS_MINIMISE:
        ShowWindow(main, SW_MINIMIZE);
        break;
    case IDS_FINISH:
        PostMessageA(main, WM_FINISH, 0, 0);
        break;
    case IDS_OPTIONS_CANCEL:
    case IDS_WELCOME_CANCEL:
        PostMessageA(main, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void ZyStatci::DragMainWindow(int x, int y) {
    // The host covers the main window exactly: its corner is the window's.
    RECT host{}, main{};
    GetWindowRect(hwnd_, &host);
    GetWindowRect(owner_.MainHandle(), &main);
    MoveWindow(owner_.MainHandle(), host.left + x - dragAnchor_.x, host.top + y - dragAnchor_.y,
               main.right - main.left, main.bottom - main.top, TRUE);
}
