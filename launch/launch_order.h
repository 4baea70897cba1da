// Menu order of the launch tree's sibling lists.
#ifndef CORVANE_LAUNCH_ORDER_H
#define CORVANE_LAUNCH_ORDER_H

#include "kit/shell_api.h"

// Compares two names with A-Z folded to a-z, byte by byte as unsigned
// values; a prefix comes first. Null counts as the empty name. Find's match
// of the configured top-level names.
int CompareFolded(const char* a, const char* b);

// Compares two wide names as the platform's shell orders them for the
// user: CompareStringW of the user's locale, letter case ignored (what
// lstrcmpiW answers). Null counts as the empty name.
int CompareNames(const WCHAR* a, const WCHAR* b);

// Orders the sibling list starting at list (folders first, then by wide
// name in CompareNames's order; equal keys end up reversed) by relinking
// the nodes in place, and answers its new head. Every node is a LaunchNodeW. With sortChildren 1 every folder's child list below
// is ordered too, each exactly once. Allocates nothing.
LaunchNode* SortSiblings(LaunchNode* list, int sortChildren);

#endif
