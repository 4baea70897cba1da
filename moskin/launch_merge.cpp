#include "moskin/launch_merge.h"

#include "moskin/shell_link.h"

namespace {

unsigned char Folded(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

int CompareLaunchNodes(const LaunchNode* x, const LaunchNode* y) {
    bool xFolder = x->isFolder != 0, yFolder = y->isFolder != 0;
    if (xFolder != yFolder) return xFolder ? -1 : 1;
    if (ShellHasWideText()) {
        // The tree's own order: the wide names as the user's locale orders
        // them, letter case ignored.
        const WCHAR* a = LaunchNodeWide(x)->name;
        const WCHAR* b = LaunchNodeWide(y)->name;
        int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a ? a : L"", -1, b ? b : L"", -1);
        return order == 0 ? 0 : order - CSTR_EQUAL;
    }
    const char* p = x->name != nullptr ? x->name : "";
    const char* q = y->name != nullptr ? y->name : "";
    for (;; ++p, ++q) {
        unsigned char a = Folded(*p), b = Folded(*q);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
}
