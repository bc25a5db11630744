// A wizard page as a screen reader sees it: its title, its lines of text,
// the progress bar, then everything a person can act on in the keyboard's
// order, each with its name, role, state, place and default action.
#pragma once

#include <windows.h>

#include <vector>

#include "Accessible.h"
#include "DllApp.h"

namespace app {

// What a page reader asks of the window that owns the page.
class PageSite {
public:
    virtual DllApp* Engine() const = 0;
    virtual int ShownPage() const = 0;
    // The skinned window that draws the page; null when it has none.
    virtual HWND PageWindow(int page) const = 0;
    // The real control of this identifier; null for a skin button.
    virtual HWND ControlWindow(int id) const = 0;
    // The focused identifier of the shown page's order; 0 for none.
    virtual int FocusedId() const = 0;
    // False for a button that does nothing now (Next while the agreement
    // is not given).
    virtual bool Available(int id) const = 0;
    // The progress bar's window and how full it is; null when none.
    virtual HWND ProgressBar(int* percent) const = 0;
    // Does what a click on the control does, posted.
    virtual void Activate(int id) = 0;

protected:
    ~PageSite() = default;
};

// The page's text that names a check box: the first that starts right of it
// on its row. Its index in infos, or -1.
int LabelOf(const SkinControlInfo* infos, int count, HWND window, HWND box);

// Where the page draws the focus mark of a real control: round it and its
// label, just outside, in the window's client pixels.
RECT FocusMarkFor(DllApp* engine, HWND window, HWND control);

class PageReader : public framework::AccessibleSource {
public:
    // page: a page index, or kShownPage for whichever the site shows.
    static constexpr int kShownPage = -1;
    // The progress bar's entry, which has no identifier of its own.
    static constexpr int kProgressEntry = -2;

    PageReader(PageSite& site, int page) : site_(site), page_(page) {}

    framework::AccessibleItem Self() override;
    std::vector<framework::AccessibleItem> Children() override;
    long FocusedChild() override;
    bool DoDefaultAction(long child) override;
    // The child number of an identifier on the page; 0 when it has none.
    long ChildOf(int id);

private:
    struct Entry {
        int id;  // 0 for a text
        framework::AccessibleItem item;
    };
    int Page() const { return page_ == kShownPage ? site_.ShownPage() : page_; }
    std::vector<Entry> Read();

    PageSite& site_;
    int page_;
};

}  // namespace app
