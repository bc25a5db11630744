// A page host: a child of the main window that shows one skin page over
// the main window's whole client area and turns presses on its buttons into
// the wizard's steps.
#pragma once

#include "Accessible.h"
#include "Controls.h"
#include "DllApp.h"
#include "InstallPreflight.h"
#include "PageReader.h"
#include "SkinMouse.h"
#include "StaticControl.h"

// What a page host needs of the main window.
class PageHostOwner : public app::PageSite {
public:
    virtual HWND MainHandle() const = 0;
    virtual bool AgreementChecked() const = 0;
    virtual const framework::RichEdit& PathField() const = 0;
    // The preflight ends the installer: declined, or the product runs.
    virtual void EndWizard(app::PreflightStop why) = 0;
    // The preflight is through: the install goes on with its journal.
    // What the preflight began, for the worker: its journal, and the
    // folders it made for the install directory.
    virtual void KeepJournal(std::shared_ptr<install::InstallJournal> journal, std::string foldersMadeFrom) = 0;

protected:
    ~PageHostOwner() = default;
};

class ZyStatci : public framework::StaticControl {
public:
    ZyStatci(DllApp* engine, PageHostOwner& owner, int page)
        : engine_(engine), owner_(owner), page_(page), reader_(owner, page) {}

    // A visible child of the main window with the notify style, so that it
    // takes the mouse.
    bool Create(HWND parent);
    int Page() const { return page_; }
    // What a press on the button does, from the mouse, the keyboard or a
    // screen reader. True when the press ends here (the preflight stopped).
    bool Activate(int id);
    // The child number a screen reader knows the control by; 0 for none.
    long ChildOf(int id) { return reader_.ChildOf(id); }

private:
    bool OnMessage(framework::Message& m) override;
    bool OnPress(int x, int y);
    void Dispatch(int pressHit);

    DllApp* engine_;
    PageHostOwner& owner_;
    int page_;
    app::SkinMouse mouse_;
    app::PageReader reader_;
    framework::AccessibleServer accessible_;
};
