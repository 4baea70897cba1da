// Small owners of the platform's resources: each gives back what it holds
// when it goes out of scope, on every path out of a function. None of them
// is copied; those that hold a plain handle can be moved. Records handed to
// plugins never hold one of these: they stay plain structs.
#ifndef CORVANE_SCOPED_H
#define CORVANE_SCOPED_H

#include <windows.h>
#include <objbase.h>

// Holds one value of Traits::Value and closes it with Traits::Close unless
// Traits::Valid says it holds nothing.
template <typename Traits>
class ScopedValue {
public:
    using Value = typename Traits::Value;

    ScopedValue() : value_(Traits::Empty()) {}
    explicit ScopedValue(Value value) : value_(value) {}
    ~ScopedValue() { Reset(); }
    ScopedValue(ScopedValue&& other) : value_(other.Release()) {}
    ScopedValue& operator=(ScopedValue&& other) {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    operator Value() const { return value_; }
    Value Get() const { return value_; }
    bool Valid() const { return Traits::Valid(value_); }
    // For a call that writes the value: what is held is closed first.
    Value* Out() {
        Reset();
        return &value_;
    }
    // Closes what is held and takes value instead.
    void Reset(Value value = Traits::Empty()) {
        if (Traits::Valid(value_)) Traits::Close(value_);
        value_ = value;
    }
    // Lets go of the value without closing it.
    Value Release() {
        Value value = value_;
        value_ = Traits::Empty();
        return value;
    }

private:
    Value value_;
};

struct KernelHandleTraits {
    using Value = HANDLE;
    static HANDLE Empty() { return nullptr; }
    static bool Valid(HANDLE value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE value) { CloseHandle(value); }
};
// A kernel handle (process, thread, event, pipe, file): CloseHandle.
using ScopedHandle = ScopedValue<KernelHandleTraits>;

struct FindHandleTraits {
    using Value = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE value) { FindClose(value); }
};
// A file search of FindFirstFile: FindClose.
using ScopedFind = ScopedValue<FindHandleTraits>;

struct RegistryKeyTraits {
    using Value = HKEY;
    static HKEY Empty() { return nullptr; }
    static bool Valid(HKEY value) { return value != nullptr; }
    static void Close(HKEY value) { RegCloseKey(value); }
};
// An open registry key: RegCloseKey.
class ScopedKey : public ScopedValue<RegistryKeyTraits> {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : ScopedValue(key) {}

    // Opens root\path; the registry's answer. On failure nothing is held.
    LONG Open(HKEY root, LPCSTR path, REGSAM access = KEY_READ) {
        HKEY key = nullptr;
        LONG status = RegOpenKeyExA(root, path, 0, access, &key);
        Reset(status == ERROR_SUCCESS ? key : nullptr);
        return status;
    }
    LONG Open(HKEY root, LPCWSTR path, REGSAM access = KEY_READ) {
        HKEY key = nullptr;
        LONG status = RegOpenKeyExW(root, path, 0, access, &key);
        Reset(status == ERROR_SUCCESS ? key : nullptr);
        return status;
    }
    // Creates root\path, or opens it when it exists: no class, a lasting
    // key, no security attributes. The registry's answer.
    LONG Create(HKEY root, LPCSTR path, REGSAM access = KEY_WRITE) {
        HKEY key = nullptr;
        LONG status = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      nullptr, &key, nullptr);
        Reset(status == ERROR_SUCCESS ? key : nullptr);
        return status;
    }
};

template <typename Object>
struct GdiObjectTraits {
    using Value = Object;
    static Object Empty() { return nullptr; }
    static bool Valid(Object value) { return value != nullptr; }
    static void Close(Object value) { DeleteObject(value); }
};
// A GDI object the holder made (brush, pen, bitmap, font, region):
// DeleteObject. Select it with ScopedSelect, which puts the old one back
// first.
template <typename Object = HGDIOBJ>
using ScopedGdiObject = ScopedValue<GdiObjectTraits<Object>>;

struct IconTraits {
    using Value = HICON;
    static HICON Empty() { return nullptr; }
    static bool Valid(HICON value) { return value != nullptr; }
    static void Close(HICON value) { DestroyIcon(value); }
};
// An icon the holder made or copied: DestroyIcon.
using ScopedIcon = ScopedValue<IconTraits>;

struct WindowTraits {
    using Value = HWND;
    static HWND Empty() { return nullptr; }
    static bool Valid(HWND value) { return value != nullptr; }
    static void Close(HWND value) { DestroyWindow(value); }
};
// A window of the holder's own thread: DestroyWindow.
using ScopedWindow = ScopedValue<WindowTraits>;

// Holds a critical section from construction to the end of the scope; a
// null lock holds nothing.
class LockHold {
public:
    explicit LockHold(CRITICAL_SECTION* lock) : lock_(lock) {
        if (lock_ != nullptr) EnterCriticalSection(lock_);
    }
    ~LockHold() {
        if (lock_ != nullptr) LeaveCriticalSection(lock_);
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    CRITICAL_SECTION* lock_;
};

// WM_PAINT's device context: BeginPaint, and EndPaint when it began.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window), paint_(), dc_(BeginPaint(window, &paint_)) {}
    ~PaintScope() {
        if (dc_ != nullptr) EndPaint(window_, &paint_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC Dc() const { return dc_; }
    const PAINTSTRUCT& Paint() const { return paint_; }

private:
    HWND window_;
    PAINTSTRUCT paint_;
    HDC dc_;
};

// A window's device context (the screen's for null): GetDC and ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Dc() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A memory device context compatible with dc: CreateCompatibleDC, DeleteDC.
class MemoryDc {
public:
    explicit MemoryDc(HDC dc) : dc_(CreateCompatibleDC(dc)) {}
    ~MemoryDc() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC Dc() const { return dc_; }

private:
    HDC dc_;
};

// Selects object into dc and puts the object it replaced back on leaving.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~ScopedSelect() {
        if (old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// COM for this thread: CoInitialize, and CoUninitialize for every start
// that succeeded (S_FALSE, already started, is one too).
class ComScope {
public:
    ComScope() : result_(CoInitialize(nullptr)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

#endif
