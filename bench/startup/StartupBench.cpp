// startup_bench.exe [RUNS] [SETUP.EXE]: time from process start to the
// painted welcome page of the installer, beside a bare program that opens one
// empty window (bare_window.exe, next to this file).
//
// At another DPI (LogPixels in the prefix) the installer's probe point
// scales with it; the bare window does not care.
//
// A run starts one program and looks at the screen about every millisecond
// until the program has a visible top-level window showing its colour at its
// probe point; then the program is ended. The programs take turns, ABBA, so
// that a drift of the machine's speed falls on both alike. One warm-up run
// each goes first and is not counted.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchWindows.h"
#include "StartupColours.h"

namespace {

constexpr DWORD kShowTimeoutMs = 60000;
constexpr DWORD kGoneTimeoutMs = 10000;

struct Target {
    const char* name;
    std::string path;
    bool probeAtCentre;  // else at startup::kSetupProbe
    COLORREF colour;
};

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= startup::kTolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= startup::kTolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= startup::kTolerance;
}

// The screen's DPI, which the installer draws at: the probe point scales.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

POINT ProbePoint(HWND window, const Target& target) {
    static const int dpi = ScreenDpi();
    POINT point = {MulDiv(startup::kSetupProbe.x, dpi, 96), MulDiv(startup::kSetupProbe.y, dpi, 96)};
    if (target.probeAtCentre) {
        RECT client{};
        GetClientRect(window, &client);
        point = {client.right / 2, client.bottom / 2};
    }
    ClientToScreen(window, &point);
    return point;
}

// Milliseconds from CreateProcess to the painted window; negative on failure.
double MeasureOnce(HDC screen, const Target& target) {
    std::string command = "\"" + target.path + "\"";
    STARTUPINFOA startupInfo{};
    startupInfo.cb = sizeof startupInfo;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start, shown;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(target.path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startupInfo, &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", target.path.c_str(), GetLastError());
        return -1;
    }
    CloseHandle(process.hThread);
    POINT probe{};
    bool painted = false;
    const DWORD deadline = GetTickCount() + kShowTimeoutMs;
    while (!painted && GetTickCount() < deadline) {
        if (HWND window = bench::VisibleWindowOf(process.dwProcessId, 101, 101)) {
            probe = ProbePoint(window, target);
            painted = Near(GetPixel(screen, probe.x, probe.y), target.colour);
        }
        if (!painted) Sleep(1);
    }
    QueryPerformanceCounter(&shown);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    if (!painted) {
        std::fprintf(stderr, "%s showed no painted window within %lu ms\n", target.name,
                     kShowTimeoutMs);
        return -1;
    }
    // The next run must not see this run's pixels.
    const DWORD goneBy = GetTickCount() + kGoneTimeoutMs;
    while (Near(GetPixel(screen, probe.x, probe.y), target.colour) && GetTickCount() < goneBy)
        Sleep(1);
    return bench::Milliseconds(start, shown);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "usage: startup_bench.exe [RUNS] [SETUP.EXE]\n");
        return 2;
    }
    const std::string here = bench::FolderOfThisProgram();
    Target targets[2] = {
        {"kelvo_setup", argc > 2 ? argv[2] : here + KELVO_SETUP_FROM_BENCH, false,
         startup::kSetupColour},
        {"bare window", here + "bare_window.exe", true, startup::kBareColour},
    };
    HDC screen = GetDC(nullptr);
    for (const Target& target : targets)
        if (MeasureOnce(screen, target) < 0) return 1;  // warm-up

    std::vector<double> times[2];
    std::printf("run  %12s  %12s\n", targets[0].name, targets[1].name);
    for (int run = 0; run < runs; ++run) {
        double row[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (run % 2) ? 1 - turn : turn;  // ABBA
            row[which] = MeasureOnce(screen, targets[which]);
            if (row[which] < 0) return 1;
            times[which].push_back(row[which]);
        }
        std::printf("%3d  %9.1f ms  %9.1f ms\n", run + 1, row[0], row[1]);
    }
    ReleaseDC(nullptr, screen);
    const double setup = bench::Median(times[0]), bare = bench::Median(times[1]);
    std::printf("median of %d: kelvo_setup %.1f ms, bare window %.1f ms, difference %.1f ms\n",
                runs, setup, bare, setup - bare);
    return 0;
}
