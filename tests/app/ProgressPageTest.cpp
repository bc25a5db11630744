// The progress page's two windows: the bar counts its ticks, fills two
// pixel columns after the first, tells the main window once when full and
// stops; the slideshow comes round to its first picture after the fourth.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "ResourceIds.h"
#include "ZyPage3.h"
#include "ZyProcess.h"

namespace {

// main window > progress host > the window under test, as in the wizard,
// where parents do not paint over their children.
class Page {
public:
    Page() {
        main_ = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 511, 401, nullptr,
                                nullptr, nullptr, nullptr);
        host_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 511, 401, main_, nullptr, nullptr,
                                nullptr);
    }
    ~Page() { DestroyWindow(main_); }
    HWND Main() const { return main_; }
    HWND Host() const { return host_; }
    // The posted wizard messages, in order.
    std::vector<UINT> Posted() {
        std::vector<UINT> ids;
        MSG msg;
        while (PeekMessageA(&msg, main_, WM_PROGRESS_FULL, WM_PROGRESS_FULL, PM_REMOVE)) ids.push_back(msg.message);
        return ids;
    }

private:
    HWND main_, host_;
};

std::vector<COLORREF> ReadPixels(HWND hwnd, int width, int height) {
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(hwnd);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(hwnd, dc);
    return pixels;
}

// The window's pixels as the screen shows them, once they have settled: a
// new window is shown and painted asynchronously.
std::vector<COLORREF> Capture(HWND hwnd, int width, int height) {
    std::vector<COLORREF> last;
    for (int round = 0; round < 100; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
        UpdateWindow(hwnd);
        std::vector<COLORREF> now = ReadPixels(hwnd, width, height);
        if (now == last) return now;
        last = std::move(now);
        Sleep(10);
    }
    ADD_FAILURE() << "the window's pixels did not settle";
    return last;
}

bool ColumnsEqual(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b, int width, int first, int last) {
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = static_cast<int>(i % static_cast<size_t>(width));
        if (x >= first && x <= last && a[i] != b[i]) return false;
    }
    return true;
}

TEST(ProgressBar, FillsTwoColumnsPerFirstTickAndTellsTheMainWindowOnceWhenFull) {
    Page page;
    ZyProcess bar;
    ASSERT_TRUE(bar.Create(page.Host(), 38, 321));
    ASSERT_TRUE(bar.Init());
    RECT r{};
    GetClientRect(bar.Handle(), &r);
    ASSERT_EQ(r.right, 434);
    ASSERT_EQ(r.bottom, 18);

    // Init sizes the bar without a repaint; in the wizard, showing the
    // progress page paints it.
    InvalidateRect(bar.Handle(), nullptr, FALSE);
    const auto empty = Capture(bar.Handle(), 434, 18);
    SendMessageA(bar.Handle(), WM_TIMER, 7, 0);  // another timer's tick: nothing
    EXPECT_EQ(bar.Steps(), 0u);
    SendMessageA(bar.Handle(), WM_TIMER, ZyProcess::kTimerId, 0);
    const auto one = Capture(bar.Handle(), 434, 18);
    EXPECT_FALSE(ColumnsEqual(one, empty, 434, 0, 0));
    EXPECT_FALSE(ColumnsEqual(one, empty, 434, 1, 1)) << "the fill picture is two columns wide";
    EXPECT_TRUE(ColumnsEqual(one, empty, 434, 2, 433));

    for (int i = 1; i < 433; ++i) SendMessageA(bar.Handle(), WM_TIMER, ZyProcess::kTimerId, 0);
    EXPECT_TRUE(page.Posted().empty()) << "not full after 433 ticks";
    const auto full = Capture(bar.Handle(), 434, 18);
    for (int x = 0; x < 434; ++x) EXPECT_FALSE(ColumnsEqual(full, empty, 434, x, x)) << "column " << x;

    SendMessageA(bar.Handle(), WM_TIMER, ZyProcess::kTimerId, 0);
    EXPECT_EQ(page.Posted(), std::vector<UINT>{WM_PROGRESS_FULL});
    EXPECT_EQ(bar.Steps(), 434u);
}

TEST(ProgressBar, TimerStopsAfterTheBarIsFull) {
    Page page;
    ZyProcess bar;
    ASSERT_TRUE(bar.Create(page.Host(), 38, 321));
    ASSERT_TRUE(bar.Init());
    ASSERT_TRUE(bar.StartTimer());
    MSG msg;
    std::vector<UINT> posted;
    const DWORD start = GetTickCount();
    while (posted.empty() && GetTickCount() - start < 60000 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_PROGRESS_FULL && msg.hwnd == page.Main()) posted.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    ASSERT_EQ(posted.size(), 1u);
    // No further tick: the step count stays where it stopped.
    const unsigned steps = bar.Steps();
    SetTimer(page.Main(), 99, 200, nullptr);  // a clock of our own to wait by
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == page.Main() && msg.wParam == 99) break;
        EXPECT_FALSE(msg.message == WM_PROGRESS_FULL) << "posted twice";
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(bar.Steps(), steps);
    EXPECT_EQ(steps, 434u);
}

TEST(Slideshow, ShowsTheFirstPictureAgainAfterTheFourth) {
    Page page;
    ZyPage3 slides;
    ASSERT_TRUE(slides.Create(page.Host(), RECT{1, 95, 480, 354}));
    ASSERT_TRUE(slides.LoadPictures());
    std::vector<std::vector<COLORREF>> shown{Capture(slides.Handle(), 479, 259)};
    for (int tick = 1; tick <= 4; ++tick) {
        SendMessageA(slides.Handle(), WM_TIMER, ZyPage3::kTimerId, 0);
        shown.push_back(Capture(slides.Handle(), 479, 259));
    }
    for (int i = 1; i < 4; ++i) EXPECT_NE(shown[static_cast<size_t>(i)], shown[static_cast<size_t>(i) - 1]) << i;
    EXPECT_EQ(shown[4], shown[0]);
    EXPECT_EQ(slides.Current(), 0u);
}

}  // namespace
