#include "Controls.h"

#include <richedit.h>

#include <cstring>
#include <vector>

namespace framework {

SIZE Control::Size() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

std::string Control::Text() const {
    const int length = GetWindowTextLengthA(hwnd_);
    if (length <= 0) return {};
    std::vector<char> text(static_cast<size_t>(length) + 1);
    const int got = GetWindowTextA(hwnd_, text.data(), length + 1);
    return std::string(text.data(), static_cast<size_t>(got > 0 ? got : 0));
}

bool RichEdit::SetSelectionFormat(int twips, COLORREF colour, const char* face) const {
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    format.dwEffects = 0;  // not bold, italic or underlined; the colour is not automatic
    format.yHeight = twips;
    format.crTextColor = colour;
    std::strncpy(format.szFaceName, face, LF_FACESIZE - 1);
    return SendMessageA(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)) != 0;
}

void RichEdit::ReplaceSelection(const std::string& text) const {
    SendMessageA(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void RichEdit::ShowStart() const {
    SendMessageA(hwnd_, EM_SETSEL, 0, 0);
    SendMessageA(hwnd_, WM_VSCROLL, SB_TOP, 0);
}

void RichEdit::SelectNone() const { SendMessageA(hwnd_, EM_SETSEL, static_cast<WPARAM>(-1), 0); }

}  // namespace framework
