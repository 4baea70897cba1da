#include "moskin/search_objects.h"

#include <oleacc.h>

#include <new>

#include "moskin/accessible.h"
#include "moskin/search_window.h"

namespace {


// The search a window of it belongs to, while it shows; null once it went.
StartSearch* SearchOfWindow(HWND window) {
    if (!IsWindow(window)) return nullptr;
    HWND popup = GetParent(window);
    WCHAR name[32] = L"";
    if (popup == nullptr || GetClassNameW(popup, name, 32) == 0 || lstrcmpW(name, L"MoskinSearch") != 0)
        return nullptr;
    StartSearch* search = reinterpret_cast<StartSearch*>(GetWindowLongPtrW(popup, GWLP_USERDATA));
    if (search == nullptr || search->Window() != popup) return nullptr;
    return search;
}

BSTR Text(const WCHAR* text) {
    return SysAllocString(text);
}

HRESULT Nothing(BSTR* text) {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    return S_FALSE;
}

// What both objects share; each says what its parts are.
class SearchObject : public IAccessible {
public:
    SearchObject(HWND window, bool list) : window_(window), list_(list) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        const AccessibilityCalls& layer = AccessibilityLayer();
        HWND owner = GetParent(window_);
        if (layer.standardObject == nullptr || owner == nullptr) return S_FALSE;
        return layer.standardObject(owner, OBJID_CLIENT, IID_IDispatch, reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        StartSearch* search = SearchOfWindow(window_);
        *count = list_ && search != nullptr ? search->RowCount() : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // The items are simple children, named through this object.
        return Row(child) >= 0 ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (IsSelf(child)) *name = Text(list_ ? L"Search results" : L"Search");
        else {
            int row = Row(child);
            StartSearch* search = SearchOfWindow(window_);
            if (row < 0 || search == nullptr) return E_INVALIDARG;
            WCHAR text[MAX_PATH + 520];
            search->RowName(row, text, MAX_PATH + 520);
            *name = Text(text);
        }
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (!IsSelf(child)) return Row(child) >= 0 ? S_FALSE : E_INVALIDARG;
        if (list_) return S_FALSE;
        WCHAR text[512] = L"";
        GetWindowTextW(window_, text, 512);
        *value = Text(text);
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        StartSearch* search = SearchOfWindow(window_);
        if (IsSelf(child)) {
            if (!list_ || search == nullptr) return S_FALSE;
            WCHAR count[64];
            wsprintfW(count, search->RowCount() == 1 ? L"%d result" : L"%d results", search->RowCount());
            *text = Text(count);
            return *text != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        int row = Row(child);
        if (row < 0 || search == nullptr) return E_INVALIDARG;
        WCHAR folder[2 * MAX_PATH];
        search->RowFolder(row, folder, 2 * MAX_PATH);
        if (folder[0] == 0) return S_FALSE;
        *text = Text(folder);
        return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) return E_POINTER;
        VariantInit(role);
        if (IsSelf(child)) {
            role->vt = VT_I4;
            role->lVal = list_ ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_TEXT;
            return S_OK;
        }
        if (Row(child) < 0) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_LISTITEM;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr) return E_POINTER;
        VariantInit(state);
        LONG flags = 0;
        if (IsSelf(child)) {
            if (!IsWindowVisible(window_)) flags |= STATE_SYSTEM_INVISIBLE;
            if (!list_) flags |= STATE_SYSTEM_FOCUSABLE | (GetFocus() == window_ ? STATE_SYSTEM_FOCUSED : 0);
        } else {
            int row = Row(child);
            StartSearch* search = SearchOfWindow(window_);
            if (row < 0 || search == nullptr) return E_INVALIDARG;
            flags = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
            if (row == search->Chosen()) flags |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
            RECT rect;
            if (!search->RowRect(row, &rect)) flags |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        }
        state->vt = VT_I4;
        state->lVal = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override { return Nothing(help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (topic != nullptr) *topic = 0;
        return Nothing(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* keys) override { return Nothing(keys); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return Chosen(focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override { return Chosen(selection); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action == nullptr) return E_POINTER;
        *action = nullptr;
        if (IsSelf(child) || Row(child) < 0) return IsSelf(child) ? S_FALSE : E_INVALIDARG;
        *action = Text(L"Open");
        return *action != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        int row = Row(child);
        StartSearch* search = SearchOfWindow(window_);
        if (row < 0 || search == nullptr) return E_INVALIDARG;
        if (flags & (SELFLAG_TAKESELECTION | SELFLAG_TAKEFOCUS)) search->Choose(row);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
        RECT rect;
        if (IsSelf(child)) {
            if (!GetWindowRect(window_, &rect)) return E_FAIL;
        } else {
            int row = Row(child);
            StartSearch* search = SearchOfWindow(window_);
            if (row < 0 || search == nullptr) return E_INVALIDARG;
            if (!search->RowRect(row, &rect)) return S_FALSE;
        }
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr) return E_POINTER;
        VariantInit(end);
        StartSearch* search = SearchOfWindow(window_);
        if (!list_ || search == nullptr) return S_FALSE;
        const LONG count = search->RowCount();
        LONG to = 0;
        if (IsSelf(start) && direction == NAVDIR_FIRSTCHILD) to = 1;
        else if (IsSelf(start) && direction == NAVDIR_LASTCHILD) to = count;
        else if (!IsSelf(start) && Row(start) >= 0 && (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN))
            to = start.lVal + 1;
        else if (!IsSelf(start) && Row(start) >= 0 && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP))
            to = start.lVal - 1;
        if (to < 1 || to > count) return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        if (child == nullptr) return E_POINTER;
        VariantInit(child);
        RECT rect;
        POINT at = {x, y};
        if (!GetWindowRect(window_, &rect) || !PtInRect(&rect, at)) return S_FALSE;
        child->vt = VT_I4;
        child->lVal = CHILDID_SELF;
        StartSearch* search = SearchOfWindow(window_);
        for (int row = 0; list_ && search != nullptr && row < search->RowCount(); ++row)
            if (search->RowRect(row, &rect) && PtInRect(&rect, at)) child->lVal = row + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        int row = Row(child);
        StartSearch* search = SearchOfWindow(window_);
        if (row < 0 || search == nullptr) return IsSelf(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
        // Started once the reader has its answer: the search closes then.
        return PostMessageW(window_, WM_APP + 0x5AA, static_cast<WPARAM>(row), 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~SearchObject() = default;
    static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    // The row a child id names, or -1.
    int Row(const VARIANT& child) const {
        if (!list_ || child.vt != VT_I4 || child.lVal < 1) return -1;
        StartSearch* search = SearchOfWindow(window_);
        if (search == nullptr || child.lVal > search->RowCount()) return -1;
        return static_cast<int>(child.lVal - 1);
    }
    HRESULT Chosen(VARIANT* value) const {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        StartSearch* search = SearchOfWindow(window_);
        if (!list_ || search == nullptr || search->Chosen() < 0) return S_FALSE;
        value->vt = VT_I4;
        value->lVal = search->Chosen() + 1;
        return S_OK;
    }

    HWND window_;
    bool list_;
    LONG references_ = 1;
};

bool Answer(HWND window, bool list, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
    const AccessibilityCalls& layer = AccessibilityLayer();
    if (layer.lresult == nullptr) return false;
    SearchObject* object = new (std::nothrow) SearchObject(window, list);
    if (object == nullptr) return false;
    // A reader may hold the object after the plugins went.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&Answer), &self);
    *answer = layer.lresult(IID_IAccessible, wParam, static_cast<IAccessible*>(object));
    object->Release();
    return *answer > 0;
}

}  // namespace

bool AnswerSearchFieldObject(HWND field, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    return Answer(field, false, wParam, lParam, answer);
}

bool AnswerSearchResultsObject(HWND results, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    return Answer(results, true, wParam, lParam, answer);
}
