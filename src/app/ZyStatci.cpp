#include "ZyStatci.h"

#include "payload/InstallFileList.h"
#include "InstallPreflight.h"
#include "ResourceIds.h"
#include "SetupTexts.h"
#include "SkinEngineOwner.h"
#include "Utf8Api.h"

namespace {

// The wizard's preflight asks and tells in message boxes over the page.
class MessageBoxQuestions : public app::PreflightQuestions {
public:
    explicit MessageBoxQuestions(HWND owner) : owner_(owner) {}
    bool ConfirmOverwrite() override {
        return framework::u8::MessageBox(owner_, app::texts::kOverwriteQuestion, app::texts::kOverwriteCaption,
                                         MB_YESNO) == IDYES;
    }
    void Tell(const char* text) override { framework::u8::MessageBox(owner_, text, app::texts::kAppName, MB_OK); }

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
    switch (m.id) {
    case WM_PAINT:
        app::PaintSkinned(engine_, hwnd_);
        return true;
    case WM_ERASEBKGND:
        m.result = FALSE;  // the skin paints every pixel
        return true;
    case WM_MOUSEMOVE:
        // The host covers the main window exactly: dragging it drags the installer.
        mouse_.Move(engine_, hwnd_, m.X(), m.Y(), owner_.MainHandle());
        return false;
    case WM_LBUTTONUP:
        mouse_.Release(engine_, hwnd_, m.X(), m.Y());
        ReleaseCapture();
        return false;
    case WM_LBUTTONDOWN:
        return OnPress(m.X(), m.Y());
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(m.lParam) != hwnd_) mouse_.Forget();
        return false;
    case WM_GETOBJECT:
        return accessible_.Answer(hwnd_, m.wParam, m.lParam, reader_, &m.result);
    case WM_DESTROY:
        accessible_.Disconnect();
        return false;
    default:
        return false;
    }
}

// True when the press is handled whole (the preflight stopped it).
bool ZyStatci::OnPress(int x, int y) {
    const int hit = mouse_.Press(engine_, hwnd_, x, y);
    SetCapture(hwnd_);
    if (hit == IDS_INSTALL) {
        // The preflight may ask; the press is over for the mouse.
        ReleaseCapture();
        mouse_.Forget();
    }
    return Activate(hit);
}

bool ZyStatci::Activate(int hit) {
    if (hit == IDS_INSTALL) {
        MessageBoxQuestions questions(hwnd_);
        app::PreflightResult result =
            app::RunInstallPreflight(owner_.PathField().Text(), questions, install::InstallFileList());
        if (result.Quits()) owner_.EndWizard(result.stop);
        if (!result.Ready()) return true;
        // The worker reads the directory from the field.
        owner_.PathField().SetText(result.dir);
        owner_.KeepJournal(std::move(result.journal), result.foldersMadeFrom);
        PostMessageW(owner_.MainHandle(), WM_START_INSTALL, 0, 0);
    }
    Dispatch(hit);
    return false;
}

void ZyStatci::Dispatch(int pressHit) {
    HWND main = owner_.MainHandle();
    switch (pressHit) {
    case IDS_BROWSE:
        PostMessageW(main, WM_BROWSE_FOLDER, 0, 0);
        break;
    case IDS_ACCEPT:
        if (owner_.AgreementChecked()) {
            Hide();
            PostMessageW(main, WM_SHOW_OPTIONS, 0, 0);
        }
        break;
    case IDS_LICENCE_CANCEL:
        PostMessageW(main, WM_CLOSE, 0, 0);
        break;
    case IDS_CLOSE:
        // Beyond the welcome page the installer closes without asking.
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case IDS_MINIMISE:
        ShowWindow(main, SW_MINIMIZE);
        break;
    case IDS_FINISH:
        PostMessageW(main, WM_FINISH, 0, 0);
        break;
    case IDS_PROGRESS_CANCEL:  // asks first while the install runs
    case IDS_OPTIONS_CANCEL:
    case IDS_WELCOME_CANCEL:
        PostMessageW(main, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}
