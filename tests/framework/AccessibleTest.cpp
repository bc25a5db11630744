// The accessible object a skinned window hands out, asked as a reader asks
// it (AccessibleObjectFromWindow), over a window with a described page.
#include <gtest/gtest.h>
#include <oleacc.h>

#include <vector>

#include "Accessible.h"

namespace {

class Page : public framework::AccessibleSource {
public:
    framework::AccessibleItem Self() override { return Item("页", ROLE_SYSTEM_CLIENT, {0, 0, 200, 100}); }
    // The place in this list sets the child number the tests ask for, counted from 1: the title is
    // 1, the button 2. Number 0 is the page itself, from Self().
    std::vector<framework::AccessibleItem> Children() override {
        auto ok = Item("确定", ROLE_SYSTEM_PUSHBUTTON, {10, 10, 60, 30});
        ok.action = "按";
        ok.state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED;
        return {Item("标题", ROLE_SYSTEM_STATICTEXT, {0, 0, 200, 10}), ok};
    }
    long FocusedChild() override { return 2; }
    // Keeps the number, so a test can see which requests came through the server and which were
    // refused before the page.
    bool DoDefaultAction(long child) override {
        actions.push_back(child);
        return true;
    }
    std::vector<long> actions;

private:
    static framework::AccessibleItem Item(const char* name, long role, RECT r) {
        framework::AccessibleItem item;
        item.name = name;
        item.role = role;
        item.screen = r;
        return item;
    }
};

// Proc is a plain function and cannot see the fixture, so SetUp points these two at its members
// and TearDown clears them again.
Page* page = nullptr;
framework::AccessibleServer* server = nullptr;

LRESULT CALLBACK Proc(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Both pointers are still null while CreateWindowW sends its first messages; those, and
    // requests the server does not take, go to the default procedure.
    if (id == WM_GETOBJECT && server && page && server->Answer(hwnd, wParam, lParam, *page, &result)) return result;
    return DefWindowProcW(hwnd, id, wParam, lParam);
}

class Accessible : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"AccessibleTest";
        // The result is left unread: the class stays registered after the first test of the
        // process, so a later call fails and CreateWindowW still finds the class.
        RegisterClassW(&wc);
        hwnd_ = CreateWindowW(L"AccessibleTest", L"t", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        page = &page_;
        server = &server_;
        // This sends WM_GETOBJECT to the window, which Proc can answer only once page and server
        // are set above.
        ASSERT_EQ(AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_CLIENT), framework::kIidAccessible,
                                             reinterpret_cast<void**>(&acc_)),
                  S_OK);
        ASSERT_NE(acc_, nullptr);
    }
    void TearDown() override {
        // The test's own reference goes first, then the server lets go while the page still lives.
        // The pointers are cleared before DestroyWindow, so messages sent during destruction reach
        // the default procedure alone.
        if (acc_) acc_->Release();
        server_.Disconnect();
        server = nullptr;
        page = nullptr;
        DestroyWindow(hwnd_);
        CoUninitialize();
    }
    // Number 0 (CHILDID_SELF) means the object itself, the others its children.
    static VARIANT Child(long id) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    }
    std::wstring Name(long id) {
        BSTR name = nullptr;
        if (acc_->get_accName(Child(id), &name) != S_OK) return L"<none>";
        std::wstring out(name, SysStringLen(name));
        SysFreeString(name);
        return out;
    }

    HWND hwnd_ = nullptr;
    Page page_;
    framework::AccessibleServer server_;
    IAccessible* acc_ = nullptr;
};

TEST_F(Accessible, ChildrenReadWithNamesRolesStatesAndPlaces) {
    long count = 0;
    ASSERT_EQ(acc_->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Name(0), L"页");
    EXPECT_EQ(Name(2), L"确定");
    VARIANT role;
    ASSERT_EQ(acc_->get_accRole(Child(2), &role), S_OK);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_PUSHBUTTON);
    VARIANT state;
    ASSERT_EQ(acc_->get_accState(Child(2), &state), S_OK);
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_FOCUSED);
    long l = 0, t = 0, w = 0, h = 0;
    ASSERT_EQ(acc_->accLocation(&l, &t, &w, &h, Child(2)), S_OK);
    // The page gives edges, accLocation gives sizes: left 10 and right 60 make a width of 50, top
    // 10 and bottom 30 a height of 20.
    EXPECT_EQ((std::vector<long>{l, t, w, h}), (std::vector<long>{10, 10, 50, 20}));
    VARIANT focus;
    ASSERT_EQ(acc_->get_accFocus(&focus), S_OK);
    EXPECT_EQ(focus.lVal, 2);
    VARIANT hit;
    // The point (20, 20) is below the title, which ends at 10, and inside the button. It is inside
    // the page too, so the child must win over 0.
    ASSERT_EQ(acc_->accHitTest(20, 20, &hit), S_OK);
    EXPECT_EQ(hit.lVal, 2);
    VARIANT next;
    ASSERT_EQ(acc_->accNavigate(NAVDIR_NEXT, Child(1), &next), S_OK);
    EXPECT_EQ(next.lVal, 2);
    EXPECT_EQ(acc_->accNavigate(NAVDIR_NEXT, Child(2), &next), S_FALSE);  // the last has no next
}

TEST_F(Accessible, DefaultActionGoesToTheSourceAndAChildThatIsNotThereIsRefused) {
    EXPECT_EQ(acc_->accDoDefaultAction(Child(2)), S_OK);
    EXPECT_EQ(acc_->accDoDefaultAction(Child(1)), DISP_E_MEMBERNOTFOUND);  // text: no action
    // The page has two children, so 3 is the first number past the end.
    EXPECT_EQ(acc_->accDoDefaultAction(Child(3)), E_INVALIDARG);
    EXPECT_EQ(acc_->accDoDefaultAction(Child(-7)), E_INVALIDARG);
    // One entry shows that the three refused calls never came to DoDefaultAction.
    EXPECT_EQ(page_.actions, std::vector<long>{2});
    BSTR name = nullptr;
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;  // not a child number
    EXPECT_EQ(acc_->get_accName(text, &name), E_INVALIDARG);
}

TEST_F(Accessible, AfterTheWindowGoesTheObjectSaysSoAndTouchesNothing) {
    // The test still holds acc_, as a reader may after the window is gone. TearDown disconnects
    // once more, so a second Disconnect must do no harm.
    server_.Disconnect();
    long count = 5;
    EXPECT_EQ(acc_->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc_->accDoDefaultAction(Child(2)), CO_E_OBJNOTCONNECTED);
    EXPECT_TRUE(page_.actions.empty());
}

}  // namespace
