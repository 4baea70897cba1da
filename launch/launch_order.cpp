// The launch tree's merge sort. Only next links and firstChild heads change,
// so every node keeps its address and the hotkey table stays valid.
#include "launch/launch_order.h"

static inline unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CompareFolded(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        unsigned char cx = Fold(*x), cy = Fold(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

int CompareNames(const WCHAR* a, const WCHAR* b) {
    // The user's locale orders the names as the platform's own shell lists
    // them (lstrcmpiW's comparison): accented letters beside their base
    // letter, every script in its own order, letter case ignored.
    int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a ? a : L"", -1, b ? b : L"", -1);
    return order == 0 ? 0 : order - CSTR_EQUAL;
}

// a (from the first half) goes before b only when strictly less, so equal
// keys come out reversed.
static bool GoesFirst(const LaunchNode* a, const LaunchNode* b) {
    bool aFolder = a->isFolder != 0, bFolder = b->isFolder != 0;
    if (aFolder != bFolder) return aFolder;
    return CompareNames(LaunchNodeWide(a)->name, LaunchNodeWide(b)->name) < 0;
}

static void SortChildrenOf(LaunchNode* node, int sortChildren) {
    if (sortChildren == 1 && node->isFolder != 0)
        node->firstChild = SortSiblings(node->firstChild, 1);
}

LaunchNode* SortSiblings(LaunchNode* list, int sortChildren) {
    LONG count = 0;
    for (LaunchNode* node = list; node != nullptr; node = node->next) ++count;
    if (count == 0) return nullptr;
    if (count == 1) {
        SortChildrenOf(list, sortChildren);
        return list;
    }

    // The first part takes half of count rounded up.
    LaunchNode* lastOfFirst = list;
    for (LONG i = 1; i < (count - 1) / 2 + 1; ++i) lastOfFirst = lastOfFirst->next;
    LaunchNode* second = lastOfFirst->next;
    lastOfFirst->next = nullptr;
    LaunchNode* a = SortSiblings(list, 0);
    LaunchNode* b = SortSiblings(second, 0);

    LaunchNode* head = nullptr;
    LaunchNode** tail = &head;
    while (a != nullptr || b != nullptr) {
        LaunchNode* taken;
        if (b == nullptr || (a != nullptr && GoesFirst(a, b))) {
            taken = a;
            a = a->next;
        } else {
            taken = b;
            b = b->next;
        }
        *tail = taken;
        tail = &taken->next;
        SortChildrenOf(taken, sortChildren);
    }
    *tail = nullptr;
    return head;
}
