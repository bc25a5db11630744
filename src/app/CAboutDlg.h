// The confirmation box of the welcome page's close button: OK quits the
// installer, Cancel (and Return, Escape) goes back to it.
#pragma once

#include "DllApp.h"
#include "Dialog.h"
#include "SkinMouse.h"

class CAboutDlg : public framework::Dialog {
public:
    explicit CAboutDlg(DllApp* engine);

private:
    bool HandleMessage(framework::Message& m) override;
    bool OnInitDialog() override;
    void OnPress(int x, int y);

    DllApp* engine_;
    app::SkinMouse mouse_;
};
