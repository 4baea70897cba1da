#include "tests/support/gui_objects.h"

#include <stdio.h>

namespace {

// user32 exports it on the platform and under Wine; it answers null for a
// handle that is no icon or cursor of this process, and creates nothing.
typedef HCURSOR(WINAPI* CursorFrameInfo)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);

CursorFrameInfo FrameInfo() {
    static CursorFrameInfo function = reinterpret_cast<CursorFrameInfo>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "GetCursorFrameInfo")));
    return function;
}

}  // namespace

bool GuiObjectCounts::operator==(const GuiObjectCounts& other) const {
    return gdiReported == other.gdiReported && userReported == other.userReported &&
           gdiObjects == other.gdiObjects && icons == other.icons && windows == other.windows;
}

std::string GuiObjectCounts::Describe() const {
    char text[160];
    snprintf(text, sizeof(text),
             "GetGuiResources GDI %lu USER %lu; counted GDI %d, icons %d, windows %d",
             static_cast<unsigned long>(gdiReported), static_cast<unsigned long>(userReported),
             gdiObjects, icons, windows);
    return text;
}

GuiObjectCounts CountGuiObjects() {
    GuiObjectCounts counts;
    counts.gdiReported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    counts.userReported = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    // A handle with a zero upper word names its table entry whatever its
    // generation, so every entry is reached once.
    for (UINT_PTR index = 1; index < 0x10000; ++index) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++counts.gdiObjects;
    }
    CursorFrameInfo frameInfo = FrameInfo();
    const DWORD self = GetCurrentProcessId();
    for (UINT_PTR index = 0x20; index < 0x10000; index += 2) {
        DWORD rate = 0, steps = 0;
        if (frameInfo && frameInfo(reinterpret_cast<HCURSOR>(index), 0, 0, &rate, &steps))
            ++counts.icons;
        HWND window = reinterpret_cast<HWND>(index);
        DWORD owner = 0;
        if (IsWindow(window) && GetWindowThreadProcessId(window, &owner) && owner == self)
            ++counts.windows;
    }
    return counts;
}

size_t HeapBytesInUse() {
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    if (count > 256) count = 256;
    size_t busy = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return busy;
}
