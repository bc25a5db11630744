/*
 * Reads and sets the text and format of dialog controls by sending messages to the window handle
 * that Bind stored. Strings are UTF-8 on the caller's side and UTF-16 on Windows' side, converted
 * on each call; the handle is the only state.
 */
#include "Controls.h"

#include <richedit.h>

#include <vector>

#include "Text.h"

namespace framework {

SIZE Control::Size() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

std::string WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    // The length leaves out the terminator, which GetWindowTextW also writes: 5 characters need 6
    // elements.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    return Utf8(std::wstring_view(text.data(), static_cast<size_t>(got > 0 ? got : 0)));
}

std::string Control::Text() const { return WindowText(hwnd_); }

void Control::SetText(const std::string& text) const { SetWindowTextW(hwnd_, Wide(text).c_str()); }

bool RichEdit::SetSelectionFormat(int twips, COLORREF colour, const std::string& face, BYTE charset) const {
    CHARFORMATW format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_CHARSET;
    format.bCharSet = charset;
    format.dwEffects = 0;  // not bold, italic or underlined; the colour is not automatic
    format.yHeight = twips;
    format.crTextColor = colour;
    // copy adds no terminator; stopping at 31 characters leaves the last zero of the cleared array
    // in place, and a longer face name is cut.
    Wide(face).copy(format.szFaceName, LF_FACESIZE - 1);
    return SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)) != 0;
}

bool RichEdit::SetCharset(BYTE charset, int twips) const {
    CHARFORMATW format{};
    format.cbSize = sizeof format;
    // Without a positive twips the size bit stays out of the mask, so yHeight is ignored and the
    // text keeps its size.
    format.dwMask = CFM_CHARSET | (twips > 0 ? CFM_SIZE : 0);
    format.bCharSet = charset;
    format.yHeight = twips;
    // The default format is what a new text (SetText) is given.
    const LPARAM what = reinterpret_cast<LPARAM>(&format);
    return SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_DEFAULT, what) != 0 &&
           SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_ALL, what) != 0;
}

void RichEdit::ReplaceSelection(const std::string& text) const {
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void RichEdit::ShowStart() const {
    SendMessageW(hwnd_, EM_SETSEL, 0, 0);
    SendMessageW(hwnd_, WM_VSCROLL, SB_TOP, 0);
}

void RichEdit::SelectNone() const { SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(-1), 0); }

}  // namespace framework
