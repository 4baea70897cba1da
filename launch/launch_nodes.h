// Making the launch tree's nodes.
#ifndef CORVANE_LAUNCH_NODES_H
#define CORVANE_LAUNCH_NODES_H

#include "kit/shell_api.h"

// Appends nodes to the end of a child list, one after the other.
class ChildList {
public:
    explicit ChildList(LaunchNode* parent);

    // A new zero-filled node at the end of the list holding copies of the
    // texts (a null text stays null); null, with the list unchanged, when
    // memory ran out.
    LaunchNode* Add(LPCSTR name, LPCSTR path, LPCSTR arguments);

private:
    LaunchNode** end_;
};

#endif
