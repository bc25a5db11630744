// road_bench.exe [RUNS] [SETUP.EXE]: the install road, from the press on
// Install to the painted finish page, beside the progress bar's own
// 434 x 25 ms. Each run starts from a machine without Kelvo: no uninstall
// entry, no product folder on D:.
//
// The bench clicks as a person would (SendInput at screen points of the
// window), then watches the screen about every millisecond.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchWindows.h"

namespace {

constexpr double kBarMs = 434 * 25.0;
constexpr DWORD kTimeoutMs = 60000;

// Client points of the 511 x 401 window.
constexpr POINT kNext = {383, 379};     // Next, then Install at the same place
constexpr POINT kFinish = {462, 379};   // Finish: blue on the finish page only
constexpr POINT kHeader = {250, 30};    // blue once the welcome page is painted

bool Blue(COLORREF c) { return GetBValue(c) > GetRValue(c) + 60 && GetBValue(c) > 150; }

COLORREF ScreenPixel(HWND window, POINT client) {
    ClientToScreen(window, &client);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, client.x, client.y);
    ReleaseDC(nullptr, screen);
    return c;
}

template <typename Done>
bool WaitFor(Done done) {
    const DWORD deadline = GetTickCount() + kTimeoutMs;
    while (!done()) {
        if (GetTickCount() > deadline) return false;
        Sleep(1);
    }
    return true;
}

void Click(HWND window, POINT client) {
    ClientToScreen(window, &client);
    SetCursorPos(client.x, client.y);
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, press, sizeof(INPUT));
}

BOOL CALLBACK OnChild(HWND child, LPARAM param) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "RichEdit20W") == 0 && IsWindowVisible(child)) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

bool OptionsShown(HWND window) {
    bool shown = false;
    EnumChildWindows(window, OnChild, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

void RemoveEarlierInstall() {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mertak2", KEY_WOW64_32KEY, 0);
    SHFILEOPSTRUCTA remove{};
    remove.wFunc = FO_DELETE;
    remove.pFrom = "D:\\Obelin\0";
    remove.fFlags = FOF_NO_UI;
    SHFileOperationA(&remove);
}

// Milliseconds from the press on Install to the finish page; negative on failure.
double MeasureOnce(const std::string& setup) {
    RemoveEarlierInstall();
    std::string command = "\"" + setup + "\"";
    STARTUPINFOA startupInfo{};
    startupInfo.cb = sizeof startupInfo;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(setup.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startupInfo,
                        &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", setup.c_str(), GetLastError());
        return -1;
    }
    CloseHandle(process.hThread);
    double ms = -1;
    HWND window = nullptr;
    LARGE_INTEGER pressed, finished;
    if (!WaitFor([&] { return (window = bench::VisibleWindowOf(process.dwProcessId, 511, 401)) && Blue(ScreenPixel(window, kHeader)); })) {
        std::fprintf(stderr, "no welcome page\n");
    } else {
        Click(window, kNext);
        if (!WaitFor([&] { return OptionsShown(window); })) {
            std::fprintf(stderr, "no options page\n");
        } else {
            QueryPerformanceCounter(&pressed);
            Click(window, kNext);  // Install sits where Next was
            if (WaitFor([&] { return Blue(ScreenPixel(window, kFinish)); })) {
                QueryPerformanceCounter(&finished);
                ms = bench::Milliseconds(pressed, finished);
            } else {
                std::fprintf(stderr, "no finish page\n");
            }
        }
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "usage: road_bench.exe [RUNS] [SETUP.EXE]\n");
        return 2;
    }
    const std::string setup = argc > 2 ? argv[2] : bench::FolderOfThisProgram() + KELVO_SETUP_FROM_BENCH;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double ms = MeasureOnce(setup);
        if (ms < 0) return 1;
        std::printf("%3d  %8.1f ms\n", run + 1, ms);
        times.push_back(ms);
    }
    RemoveEarlierInstall();
    const double median = bench::Median(times);
    std::printf("Install to finish page, median of %d: %.1f ms; the bar alone %.0f ms; over it %.1f ms\n", runs,
                median, kBarMs, median - kBarMs);
    return 0;
}
