// The launch tree service: the tree of launchable items built from the
// configured folders, the drives and the settings items, its shortcut
// hotkeys and the running of its nodes. Start makes the top-level folders;
// their contents are read afterwards, a few entries at a time whenever the
// message loop is idle, so the desktop and the bars come first. A folder
// asked for by Find before then is read whole at once; one asked for later
// has the folders below it whose entries changed since read again.
#ifndef CORVANE_LAUNCH_MANAGER_H
#define CORVANE_LAUNCH_MANAGER_H

#include "kit/shell_api.h"
#include "launch/launch_icons.h"

class ChildList;
class FolderScan;

// At most this many shortcut hotkeys are registered, as identifiers 0 to 49.
constexpr LONG MAX_LAUNCH_HOTKEYS = 50;

class LaunchManager final : public ShellService, public ShellTree {
public:
    LaunchManager();

    // Makes the top-level folders from the Launch key's values and sets
    // their reading going; window owns the hotkeys and is the parent of
    // launched items.
    HRESULT Start(HINSTANCE instance, HWND window) override;
    // Releases the tree, its icons, the hotkeys and the object itself.
    HRESULT Stop() override;

    // The first top-level folder named name (any letter case), when it is a
    // folder with children; else E_FAIL with *node null. A folder not yet
    // read is read whole first; in one read before, the folders whose
    // entries changed since (files added, removed or renamed) are read again.
    // Nodes that went stay readable until Stop: a plugin may still hold them.
    HRESULT Find(LPCSTR name, LaunchNode** node) override;
    // Opens the node's item for WM_COMMAND, WM_LBUTTONUP and WM_HOTKEY
    // (E_NOTIMPL for any other message). S_OK when it started, else E_FAIL.
    HRESULT Execute(LaunchNode* node, UINT message) override;

    // Reads on for a few milliseconds; false once the whole tree is read,
    // after telling the plugins (a NOTIFY_CAT_LAUNCH notification).
    bool ReadStep();
    // Reads everything not read yet, at once.
    void ReadAll();
    // Whether every folder has been read.
    bool Complete() const { return pending_ == nullptr; }

    // Runs the node registered under hotkey identifier index; S_FALSE when
    // no entry has that identifier.
    HRESULT ExecuteHotkey(LONG index, UINT message);

    // Adds the entries of node's folder as its children, recursively unless
    // flat is non-zero, fetching icons and hotkeys as it goes. The icons
    // belong to the manager: entries that show the same icon share it.
    HRESULT ScanFolder(LaunchNode* node, BOOL flat);
    // Adds "My Computer" and one node per drive as children of node.
    HRESULT AddDrives(LaunchNode* node);
    // Adds "Control Panel" and "Printers" as children of node.
    HRESULT AddSettings(LaunchNode* node);
    // Releases node (a LaunchNodeW) with its strings, the siblings after it
    // and every child list below them. Their icons stay the manager's until Stop.
    static void FreeNode(LaunchNode* node);

    // The head of the top-level list (null when the tree is empty).
    LaunchNode* TopLevel() const { return root_.firstChild; }
    LONG HotkeyCount() const { return hotkeyCount_; }
    // The icons of every scanned node, each source looked up once.
    const LaunchIcons& Icons() const { return icons_; }

private:
    friend class FolderScan;
    // A top-level folder whose contents are still being read: a scan, or
    // the drives when scan is null.
    struct PendingFolder {
        LaunchNode* folder;
        FolderScan* scan;
        PendingFolder* next;
    };
    // Appends pending to the folders still to read.
    void Queue(PendingFolder* pending);
    // Reads pending to its end, orders it and forgets it.
    void FinishFolder(PendingFolder* pending);
    // Stops every reading still going, keeping what was read.
    void DropPending();
    static bool IdleRead(void* manager);

    // Appends one scanned file or folder with its display name, icons and
    // hotkey; null when memory ran out.
    LaunchNode* AddScannedEntry(ChildList* children, LPCWSTR name, LPCWSTR fullPath);
    // Registers node's hotkey under the next free identifier, while there is one.
    void RegisterNodeHotkey(LaunchNode* node);

    // A folder of the tree as it was read, with its last-write time then.
    struct ReadFolder {
        LaunchNode* folder;
        LaunchNode* top;  // the top-level entry it lies in
        FILETIME written;
    };
    // Keeps folder's time, read before its entries are; false without memory.
    bool NoteFolder(LaunchNode* folder, LaunchNode* top);
    LONG NotedFolder(const LaunchNode* folder) const;
    // Reads again the folders of top whose time changed since.
    void Refresh(LaunchNode* top);
    // Reads the entries of the noted folder at index again: new ones are
    // added (folders with all they hold), gone ones retired, the rest kept.
    void Reread(LONG index);
    // Scans node's folder as part of top's, noting each folder it reads.
    void ScanWithin(LaunchNode* node, BOOL flat, LaunchNode* top);
    // Node, unlinked, and all below it leave the tree: their hotkeys and
    // noted folders go, the records stay until Stop.
    void Retire(LaunchNode* node);
    // Fills one top-level folder from its value's text (MAX_PATH + 1
    // characters of room).
    void FillTopLevel(LaunchNode* folder, WCHAR* data);
    // Whether node is one of the tree's own (a LaunchNodeW), not a record
    // a caller made.
    bool Owns(const LaunchNode* node) const;

    HWND ownerWindow_;
    LaunchNode root_;  // only firstChild is used
    LaunchNode* hotkeyTable_[MAX_LAUNCH_HOTKEYS];
    LONG hotkeyCount_;
    LaunchIcons icons_;
    PendingFolder* pending_;  // in the registry's order
    ReadFolder* folders_;
    LONG folderCount_;
    LONG folderRoom_;
    LaunchNode* retired_;  // linked through next
    bool reading_;  // IdleRead is the loop's idle work
    bool announced_;
};

// A new service object's ShellService face, or null.
ShellService* NewLaunchManager();

// The shell's LaunchManager from its slot, or null.
LaunchManager* ShellLaunchManager();

#endif
