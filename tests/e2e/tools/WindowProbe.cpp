// window_probe.exe: prints every visible top-level window of the desktop with
// its child controls, one JSON object a line, in UTF-8. The end-to-end roads
// read message box texts, the path field and check box states through it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Probe.h"

namespace {

using probe::Json;
using probe::TextOf;
using probe::Utf8;

std::wstring ClassOf(HWND window) {
    // The name is cut at 255 characters, and the zeroed buffer gives an empty string when the call
    // fails.
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The object comes back without its closing brace: OnChild closes it at once, while OnTopLevel
// first adds the process number and the children.
std::string Describe(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    const std::wstring className = ClassOf(window);
    std::string out = "{\"class\":" + Json(Utf8(className)) +
                      ",\"id\":" + std::to_string(GetDlgCtrlID(window)) +
                      ",\"text\":" + Json(Utf8(TextOf(window))) +
                      ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
                      ",\"enabled\":" + (IsWindowEnabled(window) ? "true" : "false") +
                      ",\"rect\":[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                      std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
    if (lstrcmpiW(className.c_str(), L"Button") == 0) {
        // Starting at 0 means a button that does not answer within two seconds prints false, as
        // does the third state of a check box.
        DWORD_PTR check = 0;
        SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
        out += ",\"checked\":" + std::string(check == BST_CHECKED ? "true" : "false");
    }
    return out;
}

// EnumChildWindows goes down into children of children too, so all descendants land in one flat
// list. The comma goes in front of an entry when the list has one already: {a}, then {a},{b}.
BOOL CALLBACK OnChild(HWND child, LPARAM lines) {
    auto& children = *reinterpret_cast<std::string*>(lines);
    if (!children.empty()) children += ",";
    children += Describe(child) + "}";
    return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND window, LPARAM) {
    // TRUE passes on to the next window; FALSE would end the whole enumeration.
    if (!IsWindowVisible(window)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) return TRUE;
    std::string children;
    EnumChildWindows(window, OnChild, reinterpret_cast<LPARAM>(&children));
    std::printf("%s,\"pid\":%lu,\"children\":[%s]}\n", Describe(window).c_str(), pid,
                children.c_str());
    return TRUE;
}

}  // namespace

int main() {
    EnumWindows(OnTopLevel, 0);
    std::fflush(stdout);
    return 0;
}
