// acc_probe.exe: reads a window through Active Accessibility from another
// process, as a screen reader does, and prints one JSON object a line in UTF-8.
//
//   acc_probe list  WINDOW               the client object (id 0), then each child
//   acc_probe do    WINDOW NAME          the default action of the child named NAME
//   acc_probe focus WINDOW               the focused child, or null
//   acc_probe watch WINDOW COUNT MS      WinEvents of the window's process: "ready"
//                                        once hooked, then one line an event until
//                                        COUNT came (0: until MS passed)
//
// WINDOW is 0x<handle>, or a visible top-level window of another process
// given as "title", "title|class" or "|class" (split at the last '|'): the
// title matches exactly, the class ignoring case, as the roads match windows;
// the topmost match wins.
//
// A line: {"id","name","role","roleText","state","states","rect":[left,top,
// width,height] on the screen,"action","value","description"}; what a server
// does not give is null. A child that is an object of its own carries
// "object":true and its place (from 1) as id; a property that failed for
// another reason than "not there" is listed under "errors" with its HRESULT.
//
// Exit codes: 0 done, 1 bad command line, 2 no such window, 3 watch timed
// out, 4 no accessible object or children, 5 no child of that name, 6 the
// default action failed.
#include <windows.h>

#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "Probe.h"

namespace {

using probe::Json;
using probe::TextOf;

// mingw's import library gives IID_IAccessible as a code thunk, not the IID.
const IID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr int kExitUsage = 1;
constexpr int kExitNoWindow = 2;
constexpr int kExitTimedOut = 3;
// Also the answer when the focus cannot be asked for and when the event hook cannot be set, so 4
// alone does not tell which step failed; stderr does.
constexpr int kExitNoObject = 4;
constexpr int kExitNoChild = 5;
constexpr int kExitActionFailed = 6;

// The longest result is "0x", sixteen digits and the closing zero, 19 characters of the 24.
std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

// An HRESULT is signed, so it is printed through unsigned long; eight padded digits give E_NOTIMPL
// as 0x80004001.
std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

// Owns one reference to a COM object and releases it on destruction. It moves but does not copy,
// so a second reference is taken only where Share or a QueryInterface through Out asks for one.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // The source is left null, so its destructor does not release the reference that has just
    // changed hands.
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { Reset(); }

    // For a pointer whose owner keeps its own reference: the AddRef here balances the Release in
    // the destructor. Without it the owner's count would be used up.
    static ComPtr Share(T* p) {
        ComPtr out;
        out.p_ = p;
        if (p) p->AddRef();
        return out;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    // Made for calls that hand back a pointer already counted, such as QueryInterface, hence no
    // AddRef. What was held is released first, or the callee would overwrite it and leak it; even
    // a failed call therefore leaves the old object gone.
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Frees whatever a server put in, be it a string or an object. The constructor has to set the type
// to empty, since VariantClear decides by the type what to free.
struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v); }
};

struct Bstr {
    BSTR s = nullptr;
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    // SysFreeString takes null, so a getter that filled nothing needs no check.
    ~Bstr() { SysFreeString(s); }
};

class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        // Only a successful CoInitializeEx may be balanced. S_FALSE, COM being initialised already
        // on this thread, counts as success and needs its CoUninitialize too.
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

// --- finding the window ------------------------------------------------------

struct WindowQuery {
    std::wstring title;
    std::wstring className;
    // These two defaults fit a query without a bar: the title has to match and the class is free.
    // FindTarget changes them only when it finds a bar.
    bool anyTitle = false;
    bool anyClass = true;
    HWND found = nullptr;
};

// EnumWindows goes from the top of the Z order down, so the first window to pass every test is the
// topmost match. Returning FALSE ends the enumeration there; TRUE moves on to the next window.
BOOL CALLBACK OnTopLevel(HWND window, LPARAM param) {
    auto& query = *reinterpret_cast<WindowQuery*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (!IsWindowVisible(window) || pid == GetCurrentProcessId()) return TRUE;
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    if (!query.anyClass && lstrcmpiW(className, query.className.c_str()) != 0) return TRUE;
    if (!query.anyTitle && TextOf(window) != query.title) return TRUE;
    query.found = window;
    return FALSE;
}

// Text that begins with 0x is taken as a handle and not tried as a title: "0x12 tools" stops
// parsing at the space and gives null. A handle has only to name an existing window; the tests in
// OnTopLevel for visibility and for another process do not apply to it.
HWND FindTarget(const std::wstring& wanted) {
    if (wanted.size() > 2 && wanted[0] == L'0' && (wanted[1] == L'x' || wanted[1] == L'X')) {
        wchar_t* end = nullptr;
        const unsigned long long handle = std::wcstoull(wanted.c_str() + 2, &end, 16);
        const auto window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle));
        return *end == L'\0' && IsWindow(window) ? window : nullptr;
    }
    WindowQuery query;
    // Taking the last bar lets a title hold bars itself: "a|b|Edit" gives the title "a|b" and the
    // class "Edit". With no bar, rfind gives npos and substr takes the whole text as the title.
    const size_t bar = wanted.rfind(L'|');
    query.title = wanted.substr(0, bar);
    if (bar != std::wstring::npos) {
        query.className = wanted.substr(bar + 1);
        // An empty side matches anything, so "title|" means the same as "title", and "|" alone
        // takes the topmost visible window of another process.
        query.anyClass = query.className.empty();
        query.anyTitle = query.title.empty();
    }
    EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// --- reading an element ------------------------------------------------------

// What a server answers for a property it does not have: printed as null.
bool Missing(HRESULT hr) { return hr == S_FALSE || hr == E_NOTIMPL || hr == DISP_E_MEMBERNOTFOUND; }

struct StateName {
    DWORD bit;
    const char* name;
};

// The order here is the order of the printed names, not that of the bits. A bit without an entry
// shows only in the number under "state".
constexpr StateName kStateNames[] = {
    {STATE_SYSTEM_UNAVAILABLE, "unavailable"},   {STATE_SYSTEM_SELECTED, "selected"},
    {STATE_SYSTEM_FOCUSED, "focused"},           {STATE_SYSTEM_PRESSED, "pressed"},
    {STATE_SYSTEM_CHECKED, "checked"},           {STATE_SYSTEM_MIXED, "mixed"},
    {STATE_SYSTEM_READONLY, "readonly"},         {STATE_SYSTEM_HOTTRACKED, "hottracked"},
    {STATE_SYSTEM_DEFAULT, "default"},           {STATE_SYSTEM_EXPANDED, "expanded"},
    {STATE_SYSTEM_COLLAPSED, "collapsed"},       {STATE_SYSTEM_BUSY, "busy"},
    {STATE_SYSTEM_FLOATING, "floating"},         {STATE_SYSTEM_MARQUEED, "marqueed"},
    {STATE_SYSTEM_ANIMATED, "animated"},         {STATE_SYSTEM_INVISIBLE, "invisible"},
    {STATE_SYSTEM_OFFSCREEN, "offscreen"},       {STATE_SYSTEM_SIZEABLE, "sizeable"},
    {STATE_SYSTEM_MOVEABLE, "moveable"},         {STATE_SYSTEM_SELFVOICING, "selfvoicing"},
    {STATE_SYSTEM_FOCUSABLE, "focusable"},       {STATE_SYSTEM_SELECTABLE, "selectable"},
    {STATE_SYSTEM_LINKED, "linked"},             {STATE_SYSTEM_TRAVERSED, "traversed"},
    {STATE_SYSTEM_MULTISELECTABLE, "multiselectable"}, {STATE_SYSTEM_EXTSELECTABLE, "extselectable"},
    {STATE_SYSTEM_ALERT_LOW, "alert_low"},       {STATE_SYSTEM_ALERT_MEDIUM, "alert_medium"},
    {STATE_SYSTEM_ALERT_HIGH, "alert_high"},     {STATE_SYSTEM_PROTECTED, "protected"},
    {STATE_SYSTEM_HASPOPUP, "haspopup"},
};

// State 0x100004 gives ["focused","focusable"], and 0 gives []. The text starts with the bracket,
// so a size above 1 means that a name is already in and a comma is due.
std::string StateNames(DWORD state) {
    std::string out = "[";
    for (const StateName& s : kStateNames) {
        if (!(state & s.bit)) continue;
        if (out.size() > 1) out += ",";
        out += std::string("\"") + s.name + "\"";
    }
    return out + "]";
}

// One element: an object with child id CHILDID_SELF, or a simple element
// of its parent.
struct Element {
    // For a simple element this is the parent, which answers for it when given the child id; for
    // an object of its own it is that object, asked with CHILDID_SELF.
    ComPtr<IAccessible> acc;
    LONG child = CHILDID_SELF;
    // Goes into the JSON as it stands, without quotes, so it has to be a number or the word null.
    std::string id;
    bool object = false;
};

// Asks one element for its properties and builds its line. It keeps a reference to the Element,
// which must outlive it, and it gathers errors without clearing them, so each Reader is good for
// one Describe.
class Reader {
public:
    explicit Reader(const Element& element) : e_(element) {
        // A VT_I4 variant owns nothing, so this plain VARIANT needs no clearing and can be passed
        // by value to every call.
        self_.vt = VT_I4;
        self_.lVal = element.child;
    }

    std::string Describe() {
        std::string out = "{\"id\":" + e_.id;
        if (e_.object) out += ",\"object\":true";
        out += ",\"name\":" + Text("name", &IAccessible::get_accName);
        out += Role();
        out += State();
        out += ",\"rect\":" + Rect();
        out += ",\"action\":" + Text("action", &IAccessible::get_accDefaultAction);
        out += ",\"value\":" + Text("value", &IAccessible::get_accValue);
        out += ",\"description\":" + Text("description", &IAccessible::get_accDescription);
        // This has to come after all the properties, because each of them may add to errors_ while
        // it is read.
        if (!errors_.empty()) out += ",\"errors\":{" + errors_ + "}";
        return out + "}";
    }

    // Any failure gives an empty name and is not recorded. The text is copied into the result
    // before the Bstr frees it.
    std::wstring Name() {
        Bstr name;
        return e_.acc->get_accName(self_, &name.s) == S_OK && name.s ? name.s : L"";
    }

private:
    using TextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);

    // False when the property is simply not there; an odd failure is kept.
    bool Got(const char* what, HRESULT hr) {
        // Only S_OK counts as an answer, since S_FALSE is a success code that means there is no
        // value. A get_accValue failing with E_FAIL leaves "value":"0x80004005" in errors_ and the
        // property prints as null.
        if (hr == S_OK) return true;
        if (!Missing(hr)) {
            if (!errors_.empty()) errors_ += ",";
            errors_ += std::string("\"") + what + "\":\"" + HresultText(hr) + "\"";
        }
        return false;
    }

    // One body serves the four text properties, the getter being passed as a member pointer. S_OK
    // with a null string also prints null, but without an entry under errors.
    std::string Text(const char* what, TextGetter getter) {
        Bstr text;
        if (!Got(what, ((*e_.acc).*getter)(self_, &text.s)) || !text.s) return "null";
        return Json(text.s);
    }

    // A server may give its role as a number or as text of its own. Number 43 prints with the
    // system's wording for a push button; a string fills roleText and leaves role null; any other
    // type leaves both null.
    std::string Role() {
        Variant role;
        if (!Got("role", e_.acc->get_accRole(self_, &role.v))) return ",\"role\":null,\"roleText\":null";
        if (role.v.vt == VT_BSTR) return ",\"role\":null,\"roleText\":" + Json(role.v.bstrVal);
        if (role.v.vt != VT_I4) return ",\"role\":null,\"roleText\":null";
        const auto number = static_cast<DWORD>(role.v.lVal);
        wchar_t text[128] = {};
        GetRoleTextW(number, text, 128);
        return ",\"role\":" + std::to_string(number) + ",\"roleText\":" + Json(text);
    }

    std::string State() {
        Variant state;
        // Got runs first, so a failure is recorded before the type is looked at. An answer of
        // another type prints null with no error.
        if (!Got("state", e_.acc->get_accState(self_, &state.v)) || state.v.vt != VT_I4)
            return ",\"state\":null,\"states\":null";
        const auto bits = static_cast<DWORD>(state.v.lVal);
        return ",\"state\":" + std::to_string(bits) + ",\"states\":" + StateNames(bits);
    }

    std::string Rect() {
        long left = 0, top = 0, width = 0, height = 0;
        if (!Got("rect", e_.acc->accLocation(&left, &top, &width, &height, self_))) return "null";
        return "[" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
               std::to_string(height) + "]";
    }

    const Element& e_;
    VARIANT self_;
    std::string errors_;
};

struct Target {
    HWND window = nullptr;
    ComPtr<IAccessible> client;
};

// Gives 0 or the exit code to end with, after printing the reason, so callers return any value but
// 0 at once. COM has to be initialised by then, which Run sees to.
int OpenTarget(const std::wstring& wanted, Target& target) {
    target.window = FindTarget(wanted);
    if (!target.window) {
        std::fprintf(stderr, "acc_probe: no window %s\n", Json(wanted).c_str());
        return kExitNoWindow;
    }
    // OBJID_CLIENT is a negative LONG while the parameter is a DWORD, hence the cast.
    const HRESULT hr = AccessibleObjectFromWindow(target.window, static_cast<DWORD>(OBJID_CLIENT),
                                                  kIID_IAccessible, target.client.Out());
    if (FAILED(hr) || !target.client) {
        std::fprintf(stderr, "acc_probe: no accessible object for window %s: %s\n",
                     Hex(reinterpret_cast<UINT_PTR>(target.window)).c_str(), HresultText(hr).c_str());
        return kExitNoObject;
    }
    return 0;
}

// The element takes a reference of its own beside the one the caller holds, so each is released
// once.
Element Self(IAccessible& acc) { return Element{ComPtr<IAccessible>::Share(&acc), CHILDID_SELF, "0", false}; }

// AccessibleChildren fills a plain array; this owns what it put there.
class VariantArray {
public:
    // Every slot is made empty first, because AccessibleChildren may fill fewer than asked and the
    // destructor clears them all.
    explicit VariantArray(size_t size) : items_(size) {
        for (VARIANT& item : items_) VariantInit(&item);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;
    ~VariantArray() {
        for (VARIANT& item : items_) VariantClear(&item);
    }
    VARIANT* data() { return items_.data(); }
    VARIANT& operator[](long i) { return items_[static_cast<size_t>(i)]; }

private:
    std::vector<VARIANT> items_;
};

// The object itself first, then its children as AccessibleChildren gives them.
HRESULT ElementsOf(IAccessible& parent, std::vector<Element>& out) {
    // Added before anything can fail, so the caller has at least this element even when an error
    // comes back. DoDefault relies on it being at index 0.
    out.push_back(Self(parent));
    long count = 0;
    HRESULT hr = parent.get_accChildCount(&count);
    if (FAILED(hr) || count <= 0) return hr;
    VariantArray children(static_cast<size_t>(count));
    long got = 0;
    hr = AccessibleChildren(&parent, 0, count, children.data(), &got);
    if (FAILED(hr)) return hr;
    // Only the slots that were filled are read; got may be less than count.
    for (long i = 0; i < got; ++i) {
        const VARIANT& child = children[i];
        if (child.vt == VT_I4) {
            // A simple child has no interface of its own, so it shares the parent's and is told
            // apart by its child id, which is printed as its id.
            out.push_back(Element{ComPtr<IAccessible>::Share(&parent), child.lVal, std::to_string(child.lVal), false});
        } else if (child.vt == VT_DISPATCH && child.pdispVal) {
            // The slot index starts at 0 and the id at 1, so the object in slot 2 gets id 3.
            Element element{{}, CHILDID_SELF, std::to_string(i + 1), true};
            // QueryInterface gives the element its own reference; the one in the array is released
            // with the array. A child that fails here ends the reading, and those before it stay
            // in out.
            hr = child.pdispVal->QueryInterface(kIID_IAccessible, element.acc.Out());
            if (FAILED(hr)) return hr;
            out.push_back(std::move(element));
        }
    }
    return S_OK;
}

int List(const std::wstring& wanted) {
    Target target;
    if (const int failed = OpenTarget(wanted, target)) return failed;
    std::vector<Element> elements;
    const HRESULT hr = ElementsOf(*target.client, elements);
    // Printed before hr is looked at, so what could be read reaches stdout even when the exit code
    // is 4.
    for (const Element& element : elements) std::printf("%s\n", Reader(element).Describe().c_str());
    if (FAILED(hr)) {
        std::fprintf(stderr, "acc_probe: the children cannot be read: %s\n", HresultText(hr).c_str());
        return kExitNoObject;
    }
    return 0;
}

int DoDefault(const std::wstring& wanted, const std::wstring& name) {
    Target target;
    if (const int failed = OpenTarget(wanted, target)) return failed;
    std::vector<Element> elements;
    const HRESULT listed = ElementsOf(*target.client, elements);
    std::string seen;
    // Starts at 1 to pass over the window's own object. The first child with the name is acted on,
    // and a second one of the same name is not reached.
    for (size_t i = 1; i < elements.size(); ++i) {
        Reader reader(elements[i]);
        const std::wstring childName = reader.Name();
        if (childName != name) {
            seen += (seen.empty() ? "" : ", ") + Json(childName);
            continue;
        }
        VARIANT self;
        self.vt = VT_I4;
        self.lVal = elements[i].child;
        const HRESULT hr = elements[i].acc->accDoDefaultAction(self);
        // Any other code, S_FALSE included, is reported as a failed action.
        if (hr == S_OK) return 0;
        std::fprintf(stderr, "acc_probe: accDoDefaultAction on %s gave %s\n", Json(name).c_str(),
                     HresultText(hr).c_str());
        return kExitActionFailed;
    }
    // A failure while listing the children is told only here: if the wanted child was read before
    // it, the action goes ahead.
    std::fprintf(stderr, "acc_probe: no child wanted %s (children: %s)%s%s\n", Json(name).c_str(), seen.c_str(),
                 FAILED(listed) ? "; reading them failed: " : "", FAILED(listed) ? HresultText(listed).c_str() : "");
    return kExitNoChild;
}

int Focus(const std::wstring& wanted) {
    Target target;
    if (const int failed = OpenTarget(wanted, target)) return failed;
    Variant focus;
    const HRESULT hr = target.client->get_accFocus(&focus.v);
    // Answers that mean "not there" pass this test and end as a printed null with exit code 0.
    if (FAILED(hr) && !Missing(hr)) {
        std::fprintf(stderr, "acc_probe: get_accFocus gave %s\n", HresultText(hr).c_str());
        return kExitNoObject;
    }
    std::string line = "null";
    if (hr == S_OK && focus.v.vt == VT_I4) {
        Element element = Self(*target.client);
        // Child and id are changed together so that the line names what was read. Child 0 means
        // that the client object itself has the focus, not one of its children.
        element.child = focus.v.lVal;
        element.id = std::to_string(focus.v.lVal);
        line = Reader(element).Describe();
    } else if (hr == S_OK && focus.v.vt == VT_DISPATCH && focus.v.pdispVal) {
        // Its place among the children is not known here.
        Element element{{}, CHILDID_SELF, "null", true};
        if (SUCCEEDED(focus.v.pdispVal->QueryInterface(kIID_IAccessible, element.acc.Out())))
            line = Reader(element).Describe();
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

// --- watching events ---------------------------------------------------------

// A WinEvent callback has no context argument: the count lives here.
long gEventsSeen = 0;

// Called on the thread that set the hook while it takes its messages, so the plain counter needs
// no lock. A focus event prints its number as "0x8005".
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    std::printf("{\"event\":\"%s\",\"hwnd\":\"%s\",\"object\":%ld,\"child\":%ld}\n", Hex(event).c_str(),
                Hex(reinterpret_cast<UINT_PTR>(window)).c_str(), object, child);
    std::fflush(stdout);  // the caller reads events as they come
    ++gEventsSeen;
}

int Watch(const std::wstring& wanted, long count, long timeoutMs) {
    const HWND window = FindTarget(wanted);
    if (!window) {
        std::fprintf(stderr, "acc_probe: no window %s\n", Json(wanted).c_str());
        return kExitNoWindow;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The process id limits the hook to the window's process, and thread 0 covers all its threads.
    // Events of its other windows are therefore printed as well.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnWinEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::fprintf(stderr, "acc_probe: SetWinEventHook failed: %lu\n", GetLastError());
        return kExitNoObject;
    }
    // Printed only once the hook is in place, so a caller that waits for this line can act without
    // losing the events it causes.
    std::printf("ready\n");
    std::fflush(stdout);
    // Out-of-context events come in while this thread takes its messages.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (ULONGLONG now = GetTickCount64(); (count == 0 || gEventsSeen < count) && now < deadline;
         now = GetTickCount64()) {
        // The loop condition has just shown now to be below deadline, so the difference cannot
        // wrap round. The wait wakes for new input only, so the loop below has to empty the queue;
        // events that come together are all printed, and the total may pass COUNT.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    UnhookWinEvent(hook);
    if (count == 0 || gEventsSeen >= count) return 0;
    std::fprintf(stderr, "acc_probe: %ld of %ld events in %ld ms\n", gEventsSeen, count, timeoutMs);
    return kExitTimedOut;
}

// Refuses empty text, trailing characters such as "5x" and negative numbers; 0 is allowed. A
// number too large for a long comes out as LONG_MAX.
bool Number(const wchar_t* text, long& out) {
    wchar_t* end = nullptr;
    out = std::wcstol(text, &end, 10);
    return end != text && *end == L'\0' && out >= 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: acc_probe list WINDOW | do WINDOW NAME | focus WINDOW | watch WINDOW COUNT MS\n"
                 "  WINDOW: 0x<handle>, title, title|class or |class\n");
    return kExitUsage;
}

int Run(const std::vector<std::wstring>& args) {
    // The first argument is the program's own name, so a command and its window make three.
    if (args.size() < 3) return Usage();
    const std::wstring& command = args[1];
    const std::wstring& window = args[2];
    if (command == L"watch") {
        long count = 0, timeoutMs = 0;
        if (args.size() != 5 || !Number(args[3].c_str(), count) || !Number(args[4].c_str(), timeoutMs))
            return Usage();
        // Watching uses no COM objects, so it is run before COM is initialised.
        return Watch(window, count, timeoutMs);
    }
    // Lives until the command has returned, so the interfaces held inside the commands are
    // released before CoUninitialize.
    const ComScope com;
    if (command == L"list" && args.size() == 3) return List(window);
    if (command == L"focus" && args.size() == 3) return Focus(window);
    if (command == L"do" && args.size() == 4) return DoDefault(window, args[3]);
    return Usage();
}

}  // namespace

// The command line is read as wide text, so a Chinese name arrives whole.
int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return kExitUsage;
    // The strings are copied out first, as the one LocalFree below releases the array together
    // with all its text.
    const std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    const int code = Run(args);
    std::fflush(stdout);
    return code;
}
