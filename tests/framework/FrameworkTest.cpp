// The dialog framework under Wine: modal runs and how they end, what the
// dialog sees before dispatch, the static control's mouse rule, timers and
// the system-folder DLL loader.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "Dialog.h"
#include "DllSearch.h"
#include "Handles.h"
#include "StaticControl.h"

namespace {

constexpr WORD kTemplate = 300;
constexpr int kBox = 301;

// A dialog whose reactions are given by the test: once initialised it runs
// `script`, then the modal loop takes over.
class ScriptedDialog : public framework::Dialog {
public:
    // Every dialog here comes from the one template; the test sets `script` and `swallowKeys`
    // before RunModal, because both are read during the run.
    ScriptedDialog() : Dialog(kTemplate) {}
    std::function<void(ScriptedDialog&)> script;
    bool swallowKeys = false;
    std::vector<UINT> seenFirst;  // what PreTranslateMessage saw
    int oks = 0, cancels = 0;
    framework::CheckBox box;

    HWND Hwnd() const { return hwnd_; }

private:
    // WM_APP is the tests' own way to end a run, with 7, a result that neither IDOK (1) nor
    // IDCANCEL (2) can be mistaken for. It goes into the same list as the keys, so the list also
    // shows the order of arrival.
    bool HandleMessage(framework::Message& m) override {
        if (m.id == WM_APP) {
            seenFirst.push_back(WM_APP);
            EndDialog(7);
            return true;
        }
        return HandleDialogMessage(m);
    }
    bool OnInitDialog() override {
        box.Bind(hwnd_, kBox);
        // The script runs inside initialisation, before the loop fetches anything, so whatever it
        // posts waits in the queue and is then handled in posting order.
        if (script) script(*this);
        return true;
    }
    // A key is recorded before the decision to swallow it, so `seenFirst` lists swallowed keys as
    // well.
    bool PreTranslateMessage(MSG& msg) override {
        if (msg.message == WM_KEYDOWN) seenFirst.push_back(msg.message);
        return swallowKeys && msg.message == WM_KEYDOWN;
    }
    void OnOK() override {
        // Counted before the base call, so the tests can tell how often the handler ran apart from
        // the result the run returned.
        ++oks;
        Dialog::OnOK();
    }
    void OnCancel() override {
        ++cancels;
        Dialog::OnCancel();
    }
};

TEST(Dialog, ModalRunEndsWithTheResultAndDestroysTheWindow) {
    ScriptedDialog dialog;
    HWND seen = nullptr;
    dialog.script = [&](ScriptedDialog& d) {
        // The handle is copied out because the dialog's own is expected to be empty after the run,
        // and IsWindow needs the old value.
        seen = d.Hwnd();
        EXPECT_TRUE(d.box.Handle()) << "the template's control is bound";
        d.EndDialog(42);
    };
    EXPECT_EQ(dialog.RunModal(nullptr), 42);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_FALSE(dialog.Handle());
}

TEST(Dialog, CloseAndEscapeCancelReturnOks) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        INT_PTR result;
        int oks, cancels;
    } const cases[] = {
        {"close", WM_CLOSE, 0, IDCANCEL, 0, 1},
        {"system close", WM_SYSCOMMAND, SC_CLOSE, IDCANCEL, 0, 1},
        {"escape", WM_KEYDOWN, VK_ESCAPE, IDCANCEL, 0, 1},
        {"return", WM_KEYDOWN, VK_RETURN, IDOK, 1, 0},
    };
    for (const Case& c : cases) {
        ScriptedDialog dialog;
        dialog.script = [&](ScriptedDialog& d) {
            // Keys go to the check box, a child window, as they would with the focus there; the
            // dialog must act on them although they are not addressed to it. The close messages go
            // to the dialog itself.
            HWND target = c.message == WM_KEYDOWN ? d.box.Handle() : d.Hwnd();
            // Posted, not sent: a sent message would reach the window procedure at once, inside
            // initialisation, and bypass the modal loop that looks at keys first.
            PostMessageA(target, c.message, c.key, 0);
        };
        EXPECT_EQ(dialog.RunModal(nullptr), c.result) << c.name;
        EXPECT_EQ(dialog.oks, c.oks) << c.name;
        EXPECT_EQ(dialog.cancels, c.cancels) << c.name;
    }
}

TEST(Dialog, PreTranslateSeesKeysFirstAndMaySwallowThem) {
    ScriptedDialog dialog;
    dialog.swallowKeys = true;
    dialog.script = [&](ScriptedDialog& d) {
        PostMessageA(d.box.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(d.box.Handle(), WM_KEYDOWN, VK_RETURN, 0);
        d.Post(WM_APP);  // ends the run with 7, unless a key ended it first
    };
    // With the keys swallowed, WM_APP is the message that ends the run. Had Escape got through,
    // the result would be IDCANCEL and `cancels` would be 1.
    EXPECT_EQ(dialog.RunModal(nullptr), 7);
    EXPECT_EQ(dialog.oks + dialog.cancels, 0);
    EXPECT_EQ(dialog.seenFirst, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_APP}));
}

TEST(Dialog, NestedRunEndsOnlyItself) {
    ScriptedDialog outer;
    INT_PTR inner = 0;
    outer.script = [&](ScriptedDialog& o) {
        ScriptedDialog box;
        box.script = [](ScriptedDialog& b) { b.Post(WM_CLOSE); };
        // The inner loop runs on the same thread, inside the outer dialog's initialisation. Its
        // WM_CLOSE must end only the inner run; WM_APP is posted to the outer one afterwards, so a
        // result of 7 there shows that it was still alive to receive it.
        inner = box.RunModal(o.Hwnd());
        EXPECT_TRUE(IsWindowEnabled(o.Hwnd())) << "the owner is enabled again";
        o.Post(WM_APP);
    };
    EXPECT_EQ(outer.RunModal(nullptr), 7);
    EXPECT_EQ(inner, IDCANCEL);
}

// A static control of ours that records the mouse presses it gets.
class Probe : public framework::StaticControl {
public:
    int presses = 0;

private:
    bool OnMessage(framework::Message& m) override {
        if (m.id == WM_LBUTTONDOWN) ++presses;
        return false;
    }
};

TEST(StaticControl, LetsTheMouseThroughUnlessItNotifies) {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent);
    for (const bool notify : {false, true}) {
        // The probe lives for one pass, so its window is gone before the next pass creates another
        // with the same id, and before the parent is destroyed.
        Probe probe;
        ASSERT_TRUE(probe.Create("", WS_VISIBLE | (notify ? SS_NOTIFY : 0), RECT{0, 0, 50, 50}, parent, 1));
        // WM_NCHITTEST takes screen coordinates. Parent and control both start at 0,0 and the
        // control is 50 by 50, so 10,10 lies inside it. HTTRANSPARENT makes Windows offer the
        // mouse to the window beneath.
        const LRESULT hit = SendMessageA(probe.Handle(), WM_NCHITTEST, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(hit, notify ? HTCLIENT : HTTRANSPARENT) << "notify " << notify;
    }
    DestroyWindow(parent);
}

TEST(StaticControl, ObjectGoingFirstTakesItsWindowAlong) {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND child = nullptr;
    {
        Probe probe;
        ASSERT_TRUE(probe.Create("", WS_VISIBLE, RECT{0, 0, 50, 50}, parent, 1));
        // Copied out while the object exists, to be checked after its destructor has run.
        child = probe.Handle();
    }  // the window's last messages must not reach the half-destroyed object
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(IsWindow(parent));
    DestroyWindow(parent);
}

// Counts the timer's ticks; stops it after three.
class Ticker : public framework::StaticControl {
public:
    framework::WindowTimer timer;
    int ticks = 0;

private:
    bool OnMessage(framework::Message& m) override {
        // The id is tested before the increment, so the test's other timer, number 6, never counts
        // as a tick. The third tick stops the timer from within its own handler.
        if (m.id == WM_TIMER && m.wParam == 5 && ++ticks == 3) timer.Stop();
        return false;
    }
};

TEST(WindowTimer, TicksUntilStoppedAndStopsWithItsOwner) {
    Ticker ticker;
    // A message-only window is never shown but still receives WM_TIMER.
    ASSERT_TRUE(ticker.Create("", 0, RECT{0, 0, 1, 1}, HWND_MESSAGE, 0));
    ASSERT_TRUE(ticker.timer.Start(ticker.Handle(), 5, 10));
    MSG msg;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 4294967290 to 10 gives
    // 16 ms.
    while (ticker.timer.Running() && GetTickCount() - start < 10000 && GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    EXPECT_EQ(ticker.ticks, 3);
    // No tick comes once stopped: a clock of our own, ten of the timer's
    // periods long, is waited for, and every message before it dispatched.
    ASSERT_TRUE(SetTimer(ticker.Handle(), 6, 100, nullptr));
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The test's own timer is caught here before dispatch and ends the wait; anything else
        // still reaches the ticker.
        if (msg.message == WM_TIMER && msg.hwnd == ticker.Handle() && msg.wParam == 6) break;
        DispatchMessageA(&msg);
    }
    KillTimer(ticker.Handle(), 6);
    EXPECT_EQ(ticker.ticks, 3);
}

std::string ModulePath(HMODULE module) {
    // Zeroed, so a failed query gives an empty string.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

TEST(DllSearch, LoadsFromTheSystemFolderOnly) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    HMODULE blend = framework::LoadSystemDll("msimg32.dll");
    ASSERT_TRUE(blend);
    // The path is cut to the folder's length and compared without regard to case, as Windows
    // treats paths: for "C:\windows\system32" the first 19 characters count.
    EXPECT_EQ(lstrcmpiA(ModulePath(blend).substr(0, std::string(system).size()).c_str(), system), 0)
        << ModulePath(blend);

    // A DLL beside the program, where a planted one would be, is not taken.
    char own[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    std::string beside = own;
    beside = beside.substr(0, beside.find_last_of('\\')) + "\\kelvo_planted.dll";
    // A copy of a real DLL under a name of its own, so a refusal comes from where it lies and not
    // from a broken image.
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\msimg32.dll").c_str(), beside.c_str(), FALSE));
    EXPECT_FALSE(framework::LoadSystemDll("kelvo_planted.dll"));
    // A null result alone would not show that the module stayed out of the process.
    EXPECT_FALSE(GetModuleHandleA("kelvo_planted.dll"));
    DeleteFileA(beside.c_str());

    // Only a bare file name is accepted: an empty name, a parent step, a full path and a forward
    // slash are each refused, even where the path leads to the system folder.
    for (const char* name : {"", "..\\msimg32.dll", "C:\\windows\\system32\\msimg32.dll", "sub/msimg32.dll"})
        EXPECT_FALSE(framework::LoadSystemDll(name)) << name;
}

}  // namespace
