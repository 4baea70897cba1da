// Making the launch tree's nodes.
#ifndef CORVANE_LAUNCH_NODES_H
#define CORVANE_LAUNCH_NODES_H

#include "kit/shell_api.h"

class LaunchManager;

// Appends nodes to the end of a child list, one after the other.
class ChildList {
public:
    explicit ChildList(LaunchNode* parent);
    // Goes on appending at end, a list's last next field (or a parent's
    // firstChild).
    explicit ChildList(LaunchNode** end) : end_(end) {}
    LaunchNode** End() const { return end_; }

    // A new zero-filled node at the end of the list holding copies of the
    // texts, wide and in their ANSI form (a null text stays null); null,
    // with the list unchanged, when memory ran out. Every node of the tree
    // is a LaunchNodeW.
    LaunchNode* Add(LPCWSTR name, LPCWSTR path, LPCWSTR arguments);

private:
    LaunchNode** end_;
};

// One folder's scan, depth first, one entry per step, so that it can be
// spread over many turns of the message loop. What it reads goes into the
// tree at once, in the file system's order; ordering is the caller's, once
// the scan is over.
class FolderScan {
public:
    explicit FolderScan(LaunchManager* manager);
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    // Sets the scan of node's folder going, recursive unless flat is
    // non-zero: E_INVALIDARG without a node or a path. With top, each folder
    // read is noted as one of top's, so that its changes are followed.
    HRESULT Begin(LaunchNode* node, BOOL flat, LaunchNode* top = nullptr);
    // Reads the next entry; false once the scan is over.
    bool Step();
    // The scan's answer once it is over: S_OK, the first failure to search
    // a folder, or E_OUTOFMEMORY, which ends it.
    HRESULT Result() const { return result_; }

private:
    // Each level's path is its parent's, a backslash and at least one
    // character, within MAX_PATH: no scan goes deeper than this.
    static constexpr int kDepth = MAX_PATH / 2 + 1;
    struct Frame {
        LaunchNode* node;
        LaunchNode** end;  // where the folder's next child goes
        HANDLE search;
        HRESULT result;
        bool fresh;  // entry_ holds the search's first entry, not read yet
    };
    void Enter(LaunchNode* node);
    void Leave();
    void Fail(HRESULT result);

    LaunchManager* manager_;
    Frame frames_[kDepth];
    int depth_;  // frames in use; the last is the folder being read
    WIN32_FIND_DATAW entry_;
    BOOL flat_;
    LaunchNode* top_;
    HRESULT result_;
};

#endif
