// startup_bench.exe [RUNS] [SETUP.EXE [OTHER_SETUP.EXE]]: time from process
// start to the painted welcome page of the installer, beside a bare program
// that opens one empty window (bare_window.exe, next to this file). With a
// second setup (say, a build from before a change), both are timed in the
// same runs.
//
// At another DPI (LogPixels in the prefix) the installer's probe point
// scales with it; the bare window does not care.
//
// A run starts one program and looks at the screen about every millisecond
// until the program has a visible top-level window showing its colour at its
// probe point; then the program is ended. The programs take turns, ABBA (ABC
// CBA with a second setup), so that a drift of the machine's speed falls on
// all alike. One warm-up run each goes first and is not counted.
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
    if (runs < 1 || argc > 4) {
        std::fprintf(stderr, "usage: startup_bench.exe [RUNS] [SETUP.EXE [OTHER_SETUP.EXE]]\n");
        return 2;
    }
    const std::string here = bench::FolderOfThisProgram();
    std::vector<Target> targets = {
        {"kelvo_setup", argc > 2 ? argv[2] : here + KELVO_SETUP_FROM_BENCH, false, startup::kSetupColour},
        {"bare window", here + "bare_window.exe", true, startup::kBareColour},
    };
    if (argc > 3) targets.push_back({"other setup", argv[3], false, startup::kSetupColour});
    const size_t count = targets.size();
    HDC screen = GetDC(nullptr);
    for (const Target& target : targets)
        if (MeasureOnce(screen, target) < 0) return 1;  // warm-up

    std::vector<std::vector<double>> times(count);
    std::printf("run");
    for (const Target& target : targets) std::printf("  %12s", target.name);
    std::printf("\n");
    for (int run = 0; run < runs; ++run) {
        std::vector<double> row(count);
        for (size_t turn = 0; turn < count; ++turn) {
            const size_t which = (run % 2) ? count - 1 - turn : turn;  // ABBA, ABC CBA
            row[which] = MeasureOnce(screen, targets[which]);
            if (row[which] < 0) return 1;
            times[which].push_back(row[which]);
        }
        std::printf("%3d", run + 1);
        for (const double ms : row) std::printf("  %9.1f ms", ms);
        std::printf("\n");
    }
    ReleaseDC(nullptr, screen);
    const double setup = bench::Median(times[0]), bare = bench::Median(times[1]);
    std::printf("median of %d: kelvo_setup %.1f ms, bare window %.1f ms, difference %.1f ms (%.2f x)\n", runs,
                setup, bare, setup - bare, setup / bare);
    if (count > 2) {
        const double other = bench::Median(times[2]);
        std::printf("median of %d: other setup %.1f ms, difference %.1f ms (%.2f x)\n", runs, other, other - bare,
                    other / bare);
    }
    return 0;
}
