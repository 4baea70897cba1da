// The icons of the launch tree's scanned entries. Entries that show the same
// icon share one pair, looked up once through the helper library's
// GetIconForFile: every plain folder, every document of a type whose icon
// belongs to the type, every shortcut to the same target or naming the same
// icon. Every other entry (a program, a document whose icon is its own, a
// folder that may be dressed by its desktop.ini, anything not understood)
// gets a pair of its own, looked up as before. Where the platform gives the
// icon of an unknown file (as Wine does for programs), the entry's own
// picture is taken from its file instead. The table owns every icon it
// hands out, until Release.
#ifndef CORVANE_LAUNCH_ICONS_H
#define CORVANE_LAUNCH_ICONS_H

#include <windows.h>

struct ShortcutFile;

class LaunchIcons {
public:
    LaunchIcons();
    ~LaunchIcons();
    LaunchIcons(const LaunchIcons&) = delete;
    LaunchIcons& operator=(const LaunchIcons&) = delete;

    // The two icons of the scanned entry at path; shortcut is what was read
    // from it when it is a shortcut, else null. The icons stay the table's.
    // False when memory ran out: both icons are null then.
    bool Find(LPCWSTR path, const ShortcutFile* shortcut, HICON* large, HICON* small);
    // Destroys every icon handed out; the table is empty again.
    void Release();

    // Lookups made through the helper library since the last Release.
    int Lookups() const { return lookups_; }

    // Room for a source's key: a tag, a path and an icon index.
    static constexpr size_t kKeySize = MAX_PATH + 32;

private:
    struct Entry {
        Entry* next;  // in its bucket
        UINT hash;
        HICON large;
        HICON small;
        // For a type's entry: whether its files have icons of their own.
        bool ownIcons;
        bool looked;  // large and small hold the source's lookup
        WCHAR key[kKeySize];  // empty for an entry that is no shared source
    };
    // Entries come in blocks; the first is held inline, so a tree of few
    // sources allocates nothing for its icons.
    static constexpr int kBlockEntries = 32;
    struct Block {
        Block* next;
        int used;
        Entry entries[kBlockEntries];
    };
    static constexpr UINT kBuckets = 512;

    Entry* NewEntry();
    Entry* Lookup(const WCHAR* key, UINT hash) const;
    Entry* Insert(const WCHAR* key, UINT hash);
    // The key of path's icon source into key; false when the entry's icon
    // is its own (or memory ran out, with *outOfMemory set).
    bool SourceKey(LPCWSTR path, const ShortcutFile* shortcut, WCHAR* key, bool* outOfMemory);
    // The source of a file or folder that is no shortcut.
    bool FileKey(LPCWSTR path, DWORD attributes, WCHAR* key, bool* outOfMemory);
    // Whether files with extension (".txt") have icons of their own; the
    // answer is kept for the next file of the type. Null when memory ran out.
    const Entry* TypeOf(LPCWSTR extension);
    // Whether icon looks like the platform's large or small icon of an
    // unknown file.
    bool IsGeneric(HICON icon, bool large);
    // Where the platform gave the generic icon, the entry's own picture: the
    // icon its shortcut names, its shortcut's target's, or its file's.
    void PreferOwnIcons(LPCWSTR path, const ShortcutFile* shortcut, HICON* large, HICON* small);

    Block first_;
    Block* last_;
    Entry* buckets_[kBuckets];
    int lookups_;
    // The generic icon's look in each size (large, small), taken with the
    // first icon compared.
    unsigned long long genericLook_[2];
    bool genericKnown_[2];
    bool genericLooked_[2];
};

#endif
