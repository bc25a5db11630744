#include "Dialog.h"

namespace framework {

INT_PTR Dialog::RunModal(HWND owner) {
    ended_ = false;
    result_ = -1;
    creating_ = this;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, DialogThunk, 0);
    creating_ = nullptr;
    if (!hwnd_) return -1;

    owner_ = owner;
    ownerDisabled_ = owner && IsWindowEnabled(owner);
    if (ownerDisabled_) EnableWindow(owner, FALSE);
    if (!ended_ && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) == 0) ShowWindow(hwnd_, SW_SHOWNORMAL);

    MSG msg;
    while (!ended_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        if (got < 0) break;
        if (PreTranslateMessage(msg)) continue;
        if (hwnd_ && IsDialogMessageW(hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EnableOwner();
    // The owner takes the activation back before the dialog goes, so that
    // Windows does not hand it to another program.
    if (owner && hwnd_ && (GetActiveWindow() == hwnd_ || !GetActiveWindow())) SetActiveWindow(owner);
    Destroy();
    return result_;
}

void Dialog::EndDialog(INT_PTR result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    // As Windows' own dialogs do: the owner takes input again before the
    // dialog disappears, so a click right after lands.
    EnableOwner();
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the modal loop
}

void Dialog::EnableOwner() {
    if (ownerDisabled_) EnableWindow(owner_, TRUE);
    ownerDisabled_ = false;
}

bool Dialog::PreTranslateMessage(MSG&) { return false; }

bool Dialog::HandleDialogMessage(Message& m) {
    switch (m.id) {
    case WM_INITDIALOG:
        m.result = OnInitDialog() ? TRUE : FALSE;
        return true;
    case WM_COMMAND:
        if (LOWORD(m.wParam) == IDOK) {
            OnOK();
            return true;
        }
        if (LOWORD(m.wParam) == IDCANCEL) {
            OnCancel();
            return true;
        }
        return false;
    case WM_CLOSE:
        OnCancel();
        return true;
    default:
        return false;
    }
}

}  // namespace framework
