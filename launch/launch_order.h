// Menu order of the launch tree's sibling lists.
#ifndef CORVANE_LAUNCH_ORDER_H
#define CORVANE_LAUNCH_ORDER_H

#include "kit/shell_api.h"

// Compares two names with A-Z folded to a-z, byte by byte as unsigned
// values; a prefix comes first. Null counts as the empty name.
int CompareFolded(const char* a, const char* b);

// Orders the sibling list starting at list (folders first, then by folded
// name; equal keys end up reversed) by relinking the nodes in place, and
// answers its new head. With sortChildren 1 every folder's child list below
// is ordered too, each exactly once. Allocates nothing.
LaunchNode* SortSiblings(LaunchNode* list, int sortChildren);

#endif
