// Paint benchmark, run under Wine:
//   scripts/wine-run.sh $PWD/build/skin-win64/wineprefix build/skin-win64/bench/paint/skin_paint_bench.exe
// Prints the median and 90th percentile of one PaintWindow of the welcome
// page (kept bitmaps, and new ones every paint for comparison), of a drag
// step (move the window, then its paint), and of getPointer plus binding the
// six pages. Then the same page at 192 DPI (a second engine whose window was
// told its DPI changed) painted in turns with the 96-DPI one, and its drag
// step. Exits 1 when the median paint exceeds 1 ms at 96 DPI, or 4 times
// the 96-DPI median at 192.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Resources.h"
#include "ResourceIds.h"
#include "SkinEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both values are in milliseconds.
struct Stats {
    double median, p90;
};

// Times each step on its own, so one slow step shifts the percentile and not the whole result. At
// least one run is needed, or the indexing below has nothing to read.
Stats Measure(int runs, const std::function<void()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(ms.begin(), ms.end());
    // With 1000 runs the indexes are 500 and 900. With 9 they are 4 and 8, so p90 is then the
    // slowest run; with 1 both are the single sample.
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

std::string Resource(int id) { return framework::ResourceText(GetModuleHandleA(nullptr), static_cast<WORD>(id), "xml"); }

struct Pump {
    // Handles what is pending and returns without waiting. PM_REMOVE does not take a WM_PAINT off
    // the queue; that ends when the window is validated, which BeginPaint does in Proc.
    static void Run() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
};

// The engine Proc paints with. It is null while binding is measured, and it must be switched
// whenever another engine's window is to be painted through messages.
DllApp* gApp = nullptr;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT && gApp) {
        PAINTSTRUCT ps;
        // BeginPaint validates the window. Without it WM_PAINT would keep coming and the pump
        // would not end.
        BeginPaint(hwnd, &ps);
        gApp->PaintWindow(hwnd);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Claims the background as erased, so no fill is added before the paint.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KelvoPaintBench";
    RegisterClassA(&wc);
    const std::string layout = Resource(IDR_SKIN_LAYOUT), registry = Resource(IDR_IMAGE_REGISTRY);

    HWND windows[6];
    // The welcome page has its full size from the start. The next four pages are its children, and
    // the last is a popup of its own.
    HWND main = CreateWindowExA(0, wc.lpszClassName, "bench", WS_POPUP, 0, 0, 511, 401, nullptr, nullptr,
                                wc.hInstance, nullptr);
    windows[0] = main;
    for (int i = 1; i < 5; ++i)
        windows[i] = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD, 0, 0, 10, 10, main, nullptr, wc.hInstance, nullptr);
    windows[5] = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);

    // Each run creates an engine, attaches the six windows and releases it, so release is timed
    // too. The same windows serve all runs.
    const Stats bind = Measure(9, [&] {
        DllApp* app = getPointer(layout.data(), static_cast<unsigned long>(layout.size()), registry.data(),
                                 static_cast<unsigned long>(registry.size()));
        for (int i = 0; i < 6; ++i) app->AttachPage(windows[i], i);
        app->Release();
    });

    gApp = getPointer(layout.data(), static_cast<unsigned long>(layout.size()), registry.data(),
                      static_cast<unsigned long>(registry.size()));
    for (int i = 0; i < 6; ++i) gApp->AttachPage(windows[i], i);
    // Shows the window without activating it.
    ShowWindow(main, SW_SHOWNA);
    gApp->ResizeWindow(main);
    // Pending messages, first paints included, are dealt with before anything is measured.
    Pump::Run();
    // The cast is unchecked: it relies on getPointer returning a SkinEngine. It is needed to reach
    // the page's paint switch.
    auto* page = static_cast<skin::SkinEngine*>(gApp)->FindWindow(main);

    for (int i = 0; i < 50; ++i) gApp->PaintWindow(main);  // warm-up
    // Calls the engine directly, so message handling and BeginPaint are not in this figure.
    const Stats kept = Measure(1000, [&] { gApp->PaintWindow(main); });
    page->SetLiteralPaint(true);
    const Stats fresh = Measure(300, [&] { gApp->PaintWindow(main); });
    // Back to kept bitmaps, which the drag steps and the comparison with 192 DPI use.
    page->SetLiteralPaint(false);
    int x = 0;
    const Stats drag = Measure(500, [&] {
        // The position changes at every step and stays below 300: after 294 comes 301 % 300 = 1.
        x = (x + 7) % 300;
        SetWindowPos(main, nullptr, x, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // RDW_UPDATENOW has WM_PAINT handled before the call returns, so the paint falls inside
        // the measured step instead of waiting in the queue.
        RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    std::printf("getPointer + 6 x AttachPage: median %.2f ms, p90 %.2f ms\n", bind.median, bind.p90);
    std::printf("PaintWindow (kept bitmaps):  median %.3f ms, p90 %.3f ms\n", kept.median, kept.p90);
    std::printf("PaintWindow (new bitmaps):   median %.3f ms, p90 %.3f ms\n", fresh.median, fresh.p90);
    // The frame rate follows from the median: 2 ms a step would give 500 frames a second.
    std::printf("drag step (move + paint):    median %.3f ms, p90 %.3f ms, %.0f frames/s\n", drag.median, drag.p90,
                1000.0 / drag.median);
    std::printf("paint alone allows %.0f frames/s\n", 1000.0 / kept.median);

    // The same page at 192 DPI, painted in turns with the 96-DPI one.
    HWND large = CreateWindowExA(0, wc.lpszClassName, "bench 192", WS_POPUP, 0, 0, 511, 401, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    DllApp* app192 = getPointer(layout.data(), static_cast<unsigned long>(layout.size()), registry.data(),
                                static_cast<unsigned long>(registry.size()));
    app192->AttachPage(large, 0);
    app192->SetWindowDpi(large, 192);
    ShowWindow(large, SW_SHOWNA);
    Pump::Run();
    RECT size{};
    GetClientRect(large, &size);
    // Keeps the 96-DPI engine reachable once gApp points to the other one; it is still painted
    // with, and released at the end.
    DllApp* previous = gApp;
    for (int i = 0; i < 50; ++i) app192->PaintWindow(large);
    std::vector<double> at96, at192;
    for (int i = 0; i < 1000; ++i) {
        // Measure with one run returns that single time as its median. Alternating the two windows
        // lets a change in machine speed touch both.
        at96.push_back(Measure(1, [&] { previous->PaintWindow(main); }).median);
        at192.push_back(Measure(1, [&] { app192->PaintWindow(large); }).median);
    }
    std::sort(at96.begin(), at96.end());
    std::sort(at192.begin(), at192.end());
    const double median96 = at96[at96.size() / 2], median192 = at192[at192.size() / 2];
    // The drag below paints through Proc, which must now use the engine that owns the large
    // window.
    gApp = app192;
    const Stats drag192 = Measure(500, [&] {
        x = (x + 7) % 300;
        SetWindowPos(large, nullptr, x, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(large, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    std::printf("192 DPI (%ld x %ld): PaintWindow median %.3f ms beside %.3f ms at 96 DPI: %.2f x\n", size.right,
                size.bottom, median192, median96, median192 / median96);
    std::printf("192 DPI drag step (move + paint): median %.3f ms, p90 %.3f ms\n", drag192.median, drag192.p90);
    app192->Release();
    previous->Release();
    // The first test uses the earlier run of 1000 paints, the second the two medians taken in
    // turns: 0.4 ms at 96 DPI allows up to 1.6 ms at 192. Percentiles and drag times do not count.
    return kept.median <= 1.0 && median192 <= 4 * median96 ? 0 : 1;
}
