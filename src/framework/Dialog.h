// A dialog from a template in the module's resources, run modally by a
// message loop of our own that lets the dialog see each message first.
#pragma once

#include "Window.h"

namespace framework {

class Dialog : public Window {
public:
    explicit Dialog(WORD templateId) : templateId_(templateId) {}

    // Creates the dialog, disables the owner, runs until EndDialog and
    // returns its result; -1 when the dialog could not be created.
    INT_PTR RunModal(HWND owner);
    // Ends the modal run; the dialog is destroyed before RunModal returns.
    void EndDialog(INT_PTR result);

protected:
    // Gets each message of the modal loop before dispatch; true swallows it.
    virtual bool PreTranslateMessage(MSG& msg);
    // The template's controls exist; true lets the dialog manager set the
    // focus.
    virtual bool OnInitDialog() { return true; }
    // Return (the default button) and Escape, the system close and WM_CLOSE.
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // Dialogs call this for the messages they do not handle themselves.
    bool HandleDialogMessage(Message& m);

private:
    void EnableOwner();

    WORD templateId_;
    HWND owner_ = nullptr;
    bool ownerDisabled_ = false;  // by RunModal, until the dialog ends
    bool ended_ = false;
    INT_PTR result_ = 0;
};

}  // namespace framework
