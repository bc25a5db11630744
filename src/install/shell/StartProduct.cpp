/*
 * Starts the installed product as the user, even when the installer itself runs with more rights.
 * StartProductAsUser first asks the desktop shell, reached through its automation object, to start
 * the program. StepAfterShell then weighs the shell's answer against the installer's own rights
 * and says whether the work is done, the product stays unstarted, or the installer starts it
 * itself. Every way out writes a line to the log, and the return value names who started the
 * product.
 */
#include "shell/StartProduct.h"

#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

#include <vector>

#include "ComPtr.h"
#include "guards/InstallLog.h"
#include "Security.h"
#include "shell/StartRule.h"
#include "Text.h"

namespace install {
namespace {

// A BSTR for the length of a call.
class Text {
public:
    explicit Text(const std::string& utf8) : text_(SysAllocString(framework::Wide(utf8).c_str())) {}
    ~Text() { SysFreeString(text_); }
    // A copy would hold the same string, and the second destructor would free it again.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR Get() const { return text_; }
    // The variant borrows the string. It must not be cleared with VariantClear, which would free
    // the string, nor be used after this object is gone.
    VARIANT Variant() const {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = text_;
        return v;
    }

private:
    BSTR text_;
};

// The desktop's folder view hands out the shell's automation object, which
// lives in the shell's process: what it starts runs as the shell does.
framework::ComPtr<IShellDispatch2> DesktopShell() {
    // The list of shell windows is served by the shell's own process, hence the local server
    // context.
    framework::ComPtr<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.Receive())))
        return {};
    VARIANT desktop, none;
    VariantInit(&desktop);
    VariantInit(&none);
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    long window = 0;
    framework::ComPtr<IDispatch> found;
    // FindWindowSW answers S_FALSE when there is no such window. That is a success code, so
    // SUCCEEDED would let a desktop that was not found pass.
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.Out()) !=
            S_OK ||
        !found)
        return {};
    framework::ComPtr<IServiceProvider> services;
    framework::ComPtr<IShellBrowser> browser;
    framework::ComPtr<IShellView> view;
    framework::ComPtr<IDispatch> background;
    framework::ComPtr<IShellFolderViewDual> folderView;
    framework::ComPtr<IDispatch> application;
    framework::ComPtr<IShellDispatch2> shell;
    // Each step needs the pointer from the one before: window, service provider, top-level
    // browser, its active view, the automation object of the view's background, folder view,
    // application. The first failure ends the chain, and the empty result becomes NoShell in the
    // caller. The last step asks for IShellDispatch2 because ShellExecute belongs to that
    // interface.
    if (FAILED(found->QueryInterface(IID_IServiceProvider, services.Receive())) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Receive())) ||
        FAILED(browser->QueryActiveShellView(view.Out())) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Receive())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.Receive())) ||
        FAILED(folderView->get_Application(application.Out())) ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Receive())))
        return {};
    return shell;
}

// Asks the shell to start program; Failed when it was there but refused.
ShellStart StartByDesktopShell(const std::string& program, const std::string& folder) {
    // Declared before the shell pointer, so it is destroyed after it; the pointer has to be
    // released while COM is still initialised.
    framework::ComApartment com;
    framework::ComPtr<IShellDispatch2> shell = DesktopShell();
    if (!shell) return ShellStart::NoShell;
    // Named locals rather than temporaries inside the call: the variants only borrow these
    // strings, which last until the function returns.
    const Text file(program), arguments(""), directory(folder), verb("open");
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return SUCCEEDED(shell->ShellExecute(file.Get(), arguments.Variant(), directory.Variant(), verb.Variant(), show))
               ? ShellStart::Started
               : ShellStart::Failed;
}

}  // namespace

StartedBy StartProductAsUser(const std::string& program, const std::string& folder, const UserPlaces& places) {
    // Decided before the shell is asked, so nothing at all is tried in this case.
    if (!places.startProduct) {
        LogLine("product not started: the installer runs as the local system account, and the product would "
                "run as SYSTEM where no user sees it: " + program);
        return StartedBy::Nobody;
    }
    const ShellStart shell = StartByDesktopShell(program, folder);
    // Rights that cannot be read count as elevated.
    const bool elevated = framework::OwnAdministratorRights() != framework::TokenRights::Limited;
    switch (StepAfterShell(shell, elevated)) {
    case StartStep::Done:
        LogLine("product started by the desktop shell, as the user: " + program);
        return StartedBy::DesktopShell;
    case StartStep::LeaveUnstarted:
        LogLine(std::string("failure: product not started: ") +
                (shell == ShellStart::NoShell ? "no desktop shell to start it as the user"
                                              : "the desktop shell could not start it as the user") +
                ", and the installer runs with an administrator's rights: " + program);
        return StartedBy::Nobody;
    // The one case that goes on below the switch; the others have returned.
    case StartStep::StartItself: break;
    }
    // What is started here gets the installer's own rights, which is why the elevation was weighed
    // first.
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", framework::Wide(program).c_str(), L"", framework::Wide(folder).c_str(),
                      SW_SHOW));
    // ShellExecuteW returns a number dressed as a handle: above 32 means success, 32 and below are
    // error codes.
    if (started > 32) {
        LogLine("the desktop shell did not start it: product started by the installer, which runs as the user: " +
                program);
        return StartedBy::Installer;
    }
    LogFailure("failure: product not started " + program, GetLastError());
    return StartedBy::Nobody;
}

}  // namespace install
