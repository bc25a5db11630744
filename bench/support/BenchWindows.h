// What the benches that start a program and watch the screen share: the
// folder they run from, a clock, a median and the program's window.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

inline std::string FolderOfThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full = path;
    return full.substr(0, full.find_last_of('\\') + 1);
}

inline double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct WindowSearch {
    DWORD pid;
    int minWidth, minHeight;
    HWND found;
};

// An enumeration procedure is stdcall on 32-bit Windows: no lambda.
inline BOOL CALLBACK CheckWindow(HWND window, LPARAM param) {
    auto& s = *reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    RECT r{};
    if (owner == s.pid && IsWindowVisible(window) && GetWindowRect(window, &r) && r.right - r.left >= s.minWidth &&
        r.bottom - r.top >= s.minHeight) {
        s.found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the process at least this large; null
// while it has none.
inline HWND VisibleWindowOf(DWORD pid, int minWidth, int minHeight) {
    WindowSearch search{pid, minWidth, minHeight, nullptr};
    EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace bench
