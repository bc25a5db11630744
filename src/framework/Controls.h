// Typed wrappers over controls of a dialog template, bound by identifier.
// They do not own the windows: the dialog destroys its controls.
#pragma once

#include <windows.h>

#include <string>

namespace framework {

// Any window's text, UTF-8.
std::string WindowText(HWND hwnd);

class Control {
public:
    // False when the dialog has no such control.
    bool Bind(HWND dialog, int id) {
        hwnd_ = GetDlgItem(dialog, id);
        return hwnd_ != nullptr;
    }
    HWND Handle() const { return hwnd_; }
    void Show(bool show = true) const { ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE); }
    void Hide() const { Show(false); }
    void Enable(bool enable = true) const { EnableWindow(hwnd_, enable ? TRUE : FALSE); }
    bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
    // A new parent; the control keeps its coordinates, now the new parent's.
    void SetParent(HWND parent) const { ::SetParent(hwnd_, parent); }
    void Move(int x, int y, int width, int height) const { MoveWindow(hwnd_, x, y, width, height, TRUE); }
    void MoveTo(int x, int y) const { SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }
    SIZE Size() const;
    std::string Text() const;
    // UTF-8 in and out.
    void SetText(const std::string& text) const;
    int TextLength() const { return GetWindowTextLengthW(hwnd_); }

protected:
    HWND hwnd_ = nullptr;
};

class CheckBox : public Control {
public:
    bool Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetChecked(bool checked) const {
        SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
};

// "RichEdit20W": the rich edit library must be loaded before the dialog.
class RichEdit : public Control {
public:
    // The format of the current selection, and so of text typed or put there.
    // The character set picks the font as much as the face does: the same
    // set gives the same glyphs whatever code page the machine runs.
    bool SetSelectionFormat(int twips, COLORREF colour, const std::string& face, BYTE charset) const;
    // The character set of all the text, the default format included, and
    // its size in twips when given: a size in points follows the DPI, the
    // dialog's font in pixels does not.
    bool SetCharset(BYTE charset, int twips = 0) const;
    // Replaces the selection (none: the caret) with text, without undo.
    void ReplaceSelection(const std::string& text) const;
    void SelectNone() const;
    // Caret and view at the first line.
    void ShowStart() const;
};

}  // namespace framework
