// The start menu shows a user's and all users' folders of one name as one:
// two sibling lists of the launch tree, each in the tree's own order
// (folders first, then by name without regard to case), merged into one
// list in that order, with a folder of the same name in both made one
// entry that stands for both.
#ifndef MOSKIN_LAUNCH_MERGE_H
#define MOSKIN_LAUNCH_MERGE_H

#include "kit/shell_api.h"

struct MergedEntry {
    const LaunchNode* node;   // the entry (from the first list when both have it)
    const LaunchNode* other;  // the same-named folder of the second list, or null
};

// Calls visit for each entry of the merged lists a and b (either may be
// null); stops early and answers false when visit does.
template <typename Visit>
bool MergeSiblings(const LaunchNode* a, const LaunchNode* b, Visit visit);

// The tree's order: < 0 when x comes before y (by the wide names where
// the shell has them, as the tree itself orders them).
int CompareLaunchNodes(const LaunchNode* x, const LaunchNode* y);

template <typename Visit>
bool MergeSiblings(const LaunchNode* a, const LaunchNode* b, Visit visit) {
    while (a != nullptr || b != nullptr) {
        MergedEntry entry = {nullptr, nullptr};
        int order = a == nullptr ? 1 : (b == nullptr ? -1 : CompareLaunchNodes(a, b));
        if (order == 0 && a->isFolder && b->isFolder) {
            entry = {a, b};
            a = a->next;
            b = b->next;
        } else if (order <= 0) {
            entry.node = a;
            a = a->next;
        } else {
            entry.node = b;
            b = b->next;
        }
        if (!visit(entry)) return false;
    }
    return true;
}

#endif
