// The installer's main window: a borderless dialog drawn by the skin engine.
// It shows the welcome page itself, owns the page hosts, the slideshow, the
// progress bar and the install worker, and moves the wizard from page to
// page on its private messages.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Accessible.h"
#include "ComPtr.h"
#include "Controls.h"
#include "Dialog.h"
#include "Handles.h"
#include "InstallHost.h"
#include "InstallRun.h"
#include "settings/InstallSettings.h"
#include "PageReader.h"
#include "Scale.h"
#include "SkinEngineOwner.h"
#include "SkinMouse.h"
#include "ZyPage3.h"
#include "ZyProcess.h"
#include "ZyStatci.h"

class CMYSKIN2Dlg : public framework::Dialog, public install::InstallHost, public PageHostOwner {
public:
    // settings: the release and the places, for the run and the finish page.
    explicit CMYSKIN2Dlg(install::InstallSettings settings);
    ~CMYSKIN2Dlg() override;

    // The path field's text (UTF-8).
    std::string GetInstallPath() override;
    bool AutoStartChecked() override { return autoStart_.Checked(); }
    install::Reporter& Failures() override { return *reporter_; }

    HWND MainHandle() const override { return hwnd_; }
    bool AgreementChecked() const override { return agreement_.Checked(); }
    const framework::RichEdit& PathField() const override { return pathField_; }
    void EndWizard(app::PreflightStop why) override;
    void KeepJournal(std::shared_ptr<install::InstallJournal> journal, std::string foldersMadeFrom) override {
        journal_ = std::move(journal);
        foldersMadeFrom_ = std::move(foldersMadeFrom);
    }

    // The pages as the keyboard and screen readers find them.
    DllApp* Engine() const override { return engine_.Get(); }
    int ShownPage() const override;
    HWND PageWindow(int page) const override;
    HWND ControlWindow(int id) const override;
    int FocusedId() const override;
    bool Available(int id) const override;
    HWND ProgressBar(int* percent) const override;
    void Activate(int id) override;

    // The wizard could not be set up from the installer's own resources.
    bool Damaged() const { return damaged_; }
    // What the run ended in (ExitCode): cancelled until an install finished.
    int ExitCode() const { return exitCode_; }

private:
    bool HandleMessage(framework::Message& m) override;
    bool PreTranslateMessage(MSG& msg) override;
    bool OnInitDialog() override;
    void OnOK() override {}  // Return does not end the wizard
    // Close, Cancel and the system's close: during the install, asked first.
    void OnCancel() override;

    bool SetUp();
    bool MakePageHosts();
    bool MakeRichEdits();
    // Every real control where the layout puts it at the window's scale.
    void PlaceControls();
    void OnDpiChanged(int dpi, const RECT& suggested);
    // A page appeared: the focus goes to its main button; readers hear of it.
    void OnPageShown();
    void FocusItem(int id);
    void MoveFocus(bool forward);
    // What a press on the control does, however it came.
    void Press(int id);
    // The welcome page's buttons; true when the press is handled whole.
    bool PressWelcome(int id);
    ZyStatci* HostOf(int page) const;
    void FillLicence();
    void Paint();
    bool OnPress(int x, int y);
    void OnMouseMove(int x, int y);
    bool ShowOptionsPage();
    void BrowseFolder();
    void StartInstall();
    void OnProgressFull();
    void WatchInstall();
    void ConfirmCancelInstall();
    void EndInstall(int exitCode);
    void ShowLicence();
    void ConfirmQuit();
    void Finish();
    void TearDown();

    const install::InstallSettings settings_;
    HICON icon_;
    app::SkinEngineOwner engine_;
    app::SkinMouse mouse_;
    std::unique_ptr<ZyStatci> optionsHost_, progressHost_, licenceHost_, finishHost_;
    std::unique_ptr<ZyPage3> slideshow_;
    std::unique_ptr<ZyProcess> progressBar_;
    framework::RichEdit licenceText_, pathField_;
    framework::CheckBox agreement_, autoStart_;
    framework::UniqueHandle worker_;
    DWORD workerId_ = 0;
    framework::CheckBox runNow_;
    bool trackLeave_ = true;
    skin::Scale scale_;
    int skinFocus_ = 0;  // the skin button with the focus mark, while its window has the focus
    app::PageReader reader_{*this, app::PageReader::kShownPage};
    framework::AccessibleServer accessible_;

    // While the window lives: the folder browser, the shortcuts and screen
    // readers (their calls come through COM) need it.
    std::optional<framework::ComApartment> com_;
    std::shared_ptr<install::Reporter> reporter_;
    std::shared_ptr<install::InstallJob> job_;
    std::shared_ptr<install::InstallJournal> journal_;  // from the preflight to the worker
    std::string foldersMadeFrom_;
    framework::WindowTimer watch_;  // ends the wizard when the run fails or is cancelled
    bool installing_ = false;       // from Install until the finish page or the end
    bool cancelling_ = false;       // the user said Yes: the worker stops and undoes
    bool askingCancel_ = false;
    bool fullWhileAsking_ = false;  // the bar filled while the question was open
    bool damaged_ = false;
    bool licenceFilled_ = false;
    int exitCode_;
};
