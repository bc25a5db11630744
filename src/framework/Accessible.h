// What a screen reader reads of a window that draws its own controls: an
// MSAA IAccessible whose children are simple elements described by the
// window (AccessibleSource). Every current screen reader reads MSAA,
// directly or through UI Automation's bridge.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace framework {

// IID_IAccessible. mingw's import library exports it as a code thunk, not
// as data: taking its address gives a wrong IID.
extern const IID kIidAccessible;

struct AccessibleItem {
    std::string name;  // UTF-8, as the other texts
    long role = 0;     // ROLE_SYSTEM_*
    long state = 0;    // STATE_SYSTEM_*
    RECT screen{};     // screen pixels
    std::string action;  // the default action's name; empty for none
    std::string value;   // empty for none
};

class AccessibleSource {
public:
    virtual AccessibleItem Self() = 0;
    virtual std::vector<AccessibleItem> Children() = 0;
    // The focused child, 1-based; 0 for the window itself, -1 for none.
    virtual long FocusedChild() = 0;
    // Does what a click on the child does, later (never inside the call):
    // false when the child has no default action.
    virtual bool DoDefaultAction(long child) = 0;

protected:
    ~AccessibleSource() = default;
};

// Answers WM_GETOBJECT for one window. The object is made on the first
// request and cut from its source when the window goes: a reader still
// holding it then gets "disconnected", never a dangling window.
class AccessibleServer {
public:
    AccessibleServer() = default;
    ~AccessibleServer() { Disconnect(); }
    AccessibleServer(const AccessibleServer&) = delete;
    AccessibleServer& operator=(const AccessibleServer&) = delete;

    // True when the request was for the client object and is answered.
    bool Answer(HWND hwnd, WPARAM wParam, LPARAM lParam, AccessibleSource& source, LRESULT* result);
    void Disconnect();

private:
    class Object;
    Object* object_ = nullptr;
};

// Tells readers what changed (NotifyWinEvent on the client object).
void NotifyAccessible(DWORD event, HWND hwnd, long child);

}  // namespace framework
