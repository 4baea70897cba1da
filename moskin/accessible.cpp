#include "moskin/accessible.h"

#include <oleacc.h>

#include <new>

const AccessibilityCalls& AccessibilityLayer() {
    static AccessibilityCalls layer = {};
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        HMODULE oleacc = LoadLibraryA("oleacc.dll");
        if (oleacc != nullptr) {
            layer.lresult = reinterpret_cast<LresultFromObjectProc>(
                reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
            layer.standardObject = reinterpret_cast<StandardObjectProc>(
                reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleObject")));
        }
    }
    return layer;
}

namespace {


// The button has no child elements, so the methods that take a child id accept CHILDID_SELF alone,
// and only as a VT_I4.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

BSTR WindowText(HWND window) {
    WCHAR wide[512];
    int length = GetWindowTextW(window, wide, 512);
    return SysAllocStringLen(wide, static_cast<UINT>(length > 0 ? length : 0));
}

class ButtonObject final : public IAccessible {
public:
    explicit ButtonObject(HWND window) : window_(window) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *object = static_cast<IAccessible*>(this);
            // The pointer handed out carries its own reference, which the receiver gives back
            // through Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because no member may be read once the object has deleted
        // itself.
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: the object is reached through its vtable only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        const AccessibilityCalls& layer = AccessibilityLayer();
        HWND owner = GetParent(window_);
        if (layer.standardObject == nullptr || owner == nullptr) return S_FALSE;
        return layer.standardObject(owner, OBJID_CLIENT, IID_IDispatch,
                                    reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
        if (child == nullptr) return E_POINTER;
        *child = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (!IsSelf(child)) return E_INVALIDARG;
        *name = WindowText(window_);
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Nothing(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return Nothing(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) return E_POINTER;
        VariantInit(role);
        if (!IsSelf(child)) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_PUSHBUTTON;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr) return E_POINTER;
        VariantInit(state);
        if (!IsSelf(child)) return E_INVALIDARG;
        LONG flags = 0;
        if (!IsWindowVisible(window_)) flags |= STATE_SYSTEM_INVISIBLE;
        if ((SendMessageA(window_, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0)
            flags |= STATE_SYSTEM_PRESSED;
        state->vt = VT_I4;
        state->lVal = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return Nothing(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        if (topic != nullptr) *topic = 0;
        return Nothing(child, file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return Nothing(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return Empty(focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return Empty(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action == nullptr) return E_POINTER;
        *action = nullptr;
        if (!IsSelf(child)) return E_INVALIDARG;
        *action = SysAllocString(L"Press");
        return *action != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
            return E_POINTER;
        if (!IsSelf(child)) return E_INVALIDARG;
        RECT rect;
        if (!GetWindowRect(window_, &rect)) return E_FAIL;
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
        return Empty(end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        if (child == nullptr) return E_POINTER;
        VariantInit(child);
        RECT rect;
        POINT at = {x, y};
        if (!GetWindowRect(window_, &rect) || !PtInRect(&rect, at)) return S_FALSE;
        child->vt = VT_I4;
        child->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        // As a click: the button acts once the caller has its answer.
        return PostMessageA(window_, BM_CLICK, 0, 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so that the object can be neither deleted from outside nor placed on the stack;
    // Release is the way to end it.
    ~ButtonObject() = default;

    // Shared answer for string properties the button lacks. S_FALSE with a null string says that
    // there is no value, while a child id other than the button itself is an error.
    static HRESULT Nothing(const VARIANT& child, BSTR* text) {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        return IsSelf(child) ? S_FALSE : E_INVALIDARG;
    }
    // Shared answer for queries that yield no element: VT_EMPTY with S_FALSE.
    static HRESULT Empty(VARIANT* value) {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        return S_FALSE;
    }

    HWND window_;
    // Starts at one, the creator's own reference, which AnswerButtonObject drops at its end.
    LONG references_ = 1;
};

}  // namespace

bool AnswerButtonObject(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
    const AccessibilityCalls& layer = AccessibilityLayer();
    if (layer.lresult == nullptr) return false;
    ButtonObject* object = new (std::nothrow) ButtonObject(window);
    if (object == nullptr) return false;
    // A reader may hold the object after the plugins went: the library's
    // code stays loaded from the first object on.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&AnswerButtonObject), &self);
    *answer = layer.lresult(IID_IAccessible, wParam, static_cast<IAccessible*>(object));
    object->Release();
    return *answer > 0;
}
