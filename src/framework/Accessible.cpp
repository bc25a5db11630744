/*
 * Lets a screen reader query a window that draws its own controls, by serving an MSAA object over
 * the data of an AccessibleSource. A WM_GETOBJECT request enters through AccessibleServer::Answer,
 * which makes one Object, keeps it for later requests and has oleacc turn it into the message
 * result. The reader's calls then arrive at Object, where Find turns a child number into a fresh
 * AccessibleItem and small helpers copy one field of it into the COM out-parameter. Disconnect
 * must run before the source goes away: it clears the pointer to the source, so an Object still
 * held by a reader answers CO_E_OBJNOTCONNECTED where it would need the window's data.
 */
#include "Accessible.h"

#include <oleacc.h>

#include "DllSearch.h"
#include "Text.h"

namespace framework {

const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

namespace {

// oleacc is no KnownDLL: taken from the system folder by name (DllSearch.h).
template <typename Fn>
Fn OleaccFunction(const char* name) {
    HMODULE oleacc = LoadSystemDll("oleacc.dll");
    // Null when the DLL or the export is not found, so callers test the pointer before the call.
    // The step through void* avoids the compiler warning about casting between unlike function
    // pointer types.
    return oleacc ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleacc, name))) : nullptr;
}

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using ObjectFromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);

// An empty text becomes a null BSTR with S_FALSE, which is how MSAA says that the property has no
// value. Otherwise the caller owns the BSTR and frees it.
HRESULT PutText(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    const std::wstring wide = Wide(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Also carries roles and states for NumberOf, since those are VT_I4 values too.
void PutChild(long child, VARIANT* out) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = child;
}

}  // namespace

// Reference counted, and it can outlive both the window and the server, because a reader may hold
// it after Disconnect. That is why it deletes itself in Release and its destructor is private.
class AccessibleServer::Object final : public IAccessible {
public:
    Object(HWND hwnd, AccessibleSource& source) : hwnd_(hwnd), source_(&source) {}
    void Cut() { source_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown in a single line, so one
        // pointer serves all three requests.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kIidAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ no longer exists after the delete.
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: readers use the vtable; no type information is offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!source_) return CO_E_OBJNOTCONNECTED;
        // Looked up once per process; a failed lookup is remembered as well. The parent of this
        // client object is the system's object for the same window, hence OBJID_WINDOW with the
        // object's own hwnd_.
        static const auto fromWindow = OleaccFunction<ObjectFromWindowFn>("AccessibleObjectFromWindow");
        if (!fromWindow) return E_FAIL;
        return fromWindow(hwnd_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch, reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (!source_) return CO_E_OBJNOTCONNECTED;
        *count = static_cast<long>(source_->Children().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        AccessibleItem item;
        // Find serves only to check the number here; the item itself is not used.
        const HRESULT hr = Find(child, item);
        // Every child is a simple element: the caller asks this object.
        return FAILED(hr) ? hr : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return TextOf(child, &AccessibleItem::name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return TextOf(child, &AccessibleItem::value, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* out) override { return Nothing(out); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return NumberOf(child, &AccessibleItem::role, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return NumberOf(child, &AccessibleItem::state, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override { return Nothing(out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (topic) *topic = 0;
        return Nothing(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override { return Nothing(out); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        VariantInit(focus);
        if (!source_) return CO_E_OBJNOTCONNECTED;
        const long child = source_->FocusedChild();
        // 0 passes through as CHILDID_SELF, so only a negative number means no focus, and the
        // VARIANT then stays VT_EMPTY.
        if (child < 0) return S_FALSE;
        PutChild(child, focus);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection) return E_POINTER;
        VariantInit(selection);
        return source_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return TextOf(child, &AccessibleItem::action, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        AccessibleItem item;
        const HRESULT hr = Find(child, item);
        if (FAILED(hr)) return hr;
        *left = item.screen.left;
        *top = item.screen.top;
        *width = item.screen.right - item.screen.left;
        *height = item.screen.bottom - item.screen.top;
        return S_OK;
    }
    // Works on child numbers alone, in list order, whatever the places on screen: down and right
    // equal next, up and left equal previous. 0 stands for no target. With 3 children, first and
    // last from 0 give 1 and 3, next from 2 gives 3, and next from 3 or previous from 1 gives 0,
    // so S_FALSE.
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        VariantInit(end);
        if (!source_) return CO_E_OBJNOTCONNECTED;
        if (start.vt != VT_I4) return E_INVALIDARG;
        const long count = static_cast<long>(source_->Children().size());
        const long from = start.lVal;
        if (from < 0 || from > count) return E_INVALIDARG;
        long to = 0;
        switch (direction) {
        case NAVDIR_FIRSTCHILD: to = from == 0 && count > 0 ? 1 : 0; break;
        case NAVDIR_LASTCHILD: to = from == 0 ? count : 0; break;
        case NAVDIR_NEXT: case NAVDIR_DOWN: case NAVDIR_RIGHT: to = from > 0 && from < count ? from + 1 : 0; break;
        case NAVDIR_PREVIOUS: case NAVDIR_UP: case NAVDIR_LEFT: to = from > 1 ? from - 1 : 0; break;
        default: return E_INVALIDARG;
        }
        if (to == 0) return S_FALSE;
        PutChild(to, end);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        VariantInit(hit);
        if (!source_) return CO_E_OBJNOTCONNECTED;
        const std::vector<AccessibleItem> children = source_->Children();
        const POINT at{x, y};
        // Last drawn is on top.
        for (size_t i = children.size(); i-- > 0;) {
            // Index i is child number i + 1: with 3 children the loop tests 2, 1, 0, and a hit at
            // index 2 is reported as child 3. Hidden children are skipped so that they don't mask
            // what lies beneath them.
            if (!(children[i].state & STATE_SYSTEM_INVISIBLE) && PtInRect(&children[i].screen, at)) {
                PutChild(static_cast<long>(i + 1), hit);
                return S_OK;
            }
        }
        const AccessibleItem self = source_->Self();
        if (!PtInRect(&self.screen, at)) return S_FALSE;
        PutChild(CHILDID_SELF, hit);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        AccessibleItem item;
        const HRESULT hr = Find(child, item);
        if (FAILED(hr)) return hr;
        // Find has succeeded, so source_ is set and child.lVal is the valid member of the VARIANT.
        // An item without an action name never reaches the source.
        if (item.action.empty() || !source_->DoDefaultAction(child.lVal)) return DISP_E_MEMBERNOTFOUND;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~Object() = default;

    // The one check of a child argument for the methods that read an item. 0 is the window itself
    // and 1 to size() are the children. The list is fetched anew on each call, so a number is
    // valid only against the source's present list.
    HRESULT Find(const VARIANT& child, AccessibleItem& item) {
        if (!source_) return CO_E_OBJNOTCONNECTED;
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF) {
            item = source_->Self();
            return S_OK;
        }
        const std::vector<AccessibleItem> children = source_->Children();
        // The test for less than 1 comes first, because a negative number cast to size_t would
        // turn huge.
        if (child.lVal < 1 || static_cast<size_t>(child.lVal) > children.size()) return E_INVALIDARG;
        item = children[static_cast<size_t>(child.lVal - 1)];
        return S_OK;
    }
    HRESULT TextOf(const VARIANT& child, std::string AccessibleItem::*field, BSTR* out) {
        AccessibleItem item;
        const HRESULT hr = Find(child, item);
        return FAILED(hr) ? hr : PutText(item.*field, out);
    }
    HRESULT NumberOf(const VARIANT& child, long AccessibleItem::*field, VARIANT* out) {
        if (!out) return E_POINTER;
        AccessibleItem item;
        const HRESULT hr = Find(child, item);
        if (FAILED(hr)) return hr;
        PutChild(item.*field, out);
        return S_OK;
    }
    // For properties this object never has; unlike PutText it accepts a null out-pointer.
    HRESULT Nothing(BSTR* out) {
        if (out) *out = nullptr;
        return source_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
    }

    // Starts at 1 for the server's own reference, which Disconnect gives back.
    LONG refs_ = 1;
    HWND hwnd_;
    // Not owned; null once Cut has run.
    AccessibleSource* source_;
};

bool AccessibleServer::Answer(HWND hwnd, WPARAM wParam, LPARAM lParam, AccessibleSource& source, LRESULT* result) {
    // Only the low 32 bits count: OBJID_CLIENT is -4, and in a 64-bit process lParam may hold it
    // sign-extended or zero-extended. Both forms compare equal after the cast.
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) return false;
    static const auto fromObject = OleaccFunction<LresultFromObjectFn>("LresultFromObject");
    if (!fromObject) return false;
    // Made once and reused, so hwnd and source of later calls are ignored until Disconnect; a
    // server belongs to one window.
    if (!object_) object_ = new (std::nothrow) Object(hwnd, source);
    if (!object_) return false;
    *result = fromObject(kIidAccessible, wParam, static_cast<IAccessible*>(object_));
    return true;
}

// May be called repeatedly, as from WM_DESTROY and again from the destructor. The source is cut
// first, so a call that still gets through finds no window data. Release comes last, since it may
// delete the object.
void AccessibleServer::Disconnect() {
    if (!object_) return;
    object_->Cut();
    // Readers in other processes lose their proxies now.
    CoDisconnectObject(static_cast<IAccessible*>(object_), 0);
    object_->Release();
    object_ = nullptr;
}

// The child number must follow the numbering of Find, with 0 for the window, because a reader uses
// it to ask the object about the change.
void NotifyAccessible(DWORD event, HWND hwnd, long child) {
    NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
}

}  // namespace framework
