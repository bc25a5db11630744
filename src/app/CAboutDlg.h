// The confirmation box of the welcome page's close button: OK quits the
// installer, Cancel (and Return, Escape) goes back to it.
#pragma once

#include "Accessible.h"
#include "DllApp.h"
#include "Dialog.h"
#include "PageReader.h"
#include "SkinMouse.h"

// Acts as its own page site: the one page it answers for is the dialog window itself, and reader_
// is built on this object.
class CAboutDlg : public framework::Dialog, public app::PageSite {
public:
    explicit CAboutDlg(DllApp* engine);

    DllApp* Engine() const override { return engine_; }
    int ShownPage() const override;
    HWND PageWindow(int page) const override;
    HWND ControlWindow(int) const override { return nullptr; }
    // focus_ keeps its value when the window loses the focus, so it counts only while the window
    // has it.
    int FocusedId() const override { return GetFocus() == hwnd_ ? focus_ : 0; }
    bool Available(int) const override { return true; }
    HWND ProgressBar(int*) const override { return nullptr; }
    void Activate(int id) override;

private:
    bool HandleMessage(framework::Message& m) override;
    bool PreTranslateMessage(MSG& msg) override;
    bool OnInitDialog() override;
    void OnPress(int x, int y);
    void Press(int id);
    void FocusItem(int id);

    // Not deleted here; WM_DESTROY still uses it, so it must outlive the window.
    DllApp* engine_;
    app::SkinMouse mouse_;
    int focus_ = 0;
    app::PageReader reader_{*this, app::PageReader::kShownPage};
    framework::AccessibleServer accessible_;
};
