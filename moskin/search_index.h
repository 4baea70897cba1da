// Finding the start menu's entries by what is typed: every name folded once
// (letter case, accents and the platform's compatibility forms left out, with
// where each word begins), held in one array in name order, so that each key
// walks plain text and no menu.
#ifndef MOSKIN_SEARCH_INDEX_H
#define MOSKIN_SEARCH_INDEX_H

#include <windows.h>

#include "kit/shell_api.h"
#include "moskin/pod_array.h"

// Text folded as the platform folds it, one character at a time: the
// character's case folded, ligatures expanded, compatibility forms and
// composed letters decomposed, combining marks dropped, and a Latin letter
// the platform's comparison holds equal to a plain one (o and ø) made that
// one. Each character is worked out once and kept.
class NameFolder {
public:
    NameFolder() = default;
    ~NameFolder();
    NameFolder(const NameFolder&) = delete;
    NameFolder& operator=(const NameFolder&) = delete;

    // Folds length characters of text into out (room characters); where
    // starts is not null, starts[i] is 1 where out[i] begins a word. Answers
    // the folded length (cut at room).
    int Fold(const WCHAR* text, int length, WCHAR* out, BYTE* starts, int room);

private:
    struct Folded {
        WCHAR chars[3];
        BYTE count;
        BYTE kind;  // kKnown, and what the character is for words
    };
    const Folded& Of(WCHAR c);
    static void Work(WCHAR c, Folded* folded);

    Folded* pages_[256] = {};
    Folded fallback_ = {};
};

// How a name holds the folded text typed.
enum SearchMatch { SEARCH_NONE, SEARCH_INSIDE, SEARCH_WORD_START };
SearchMatch MatchFolded(const WCHAR* name, const BYTE* starts, int length, const WCHAR* text, int textLength);

class SearchIndex {
public:
    struct Entry {
        const LaunchNode* node;
        int folder;      // index of the folder text it lies in
        int text;        // its folded name in the index's text
        int length;
        bool program;
        const LaunchNode* other;  // for a folder of both users: the second one
    };

    SearchIndex() = default;
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Reads the start menu's entries of tree again (the files of "Start" and
    // "Common Start", "Programs" and "Common Programs" as one, the other
    // configured entries, as the menu shows them); unchanged entries keep
    // the index as it is. False when memory ran out (the index is empty).
    bool Refresh(ShellTree* tree);

    // The entries whose name holds text, in rank order: matches at a word's
    // start first, programs before documents, then by name. False when
    // memory ran out.
    bool Query(const WCHAR* text, PodArray<int>* results);
    // Whether the name of some entry is text itself (folded alike).
    bool Names(const WCHAR* text);

    int Count() const { return entries_.Count(); }
    const Entry& At(int index) const { return entries_[index]; }
    // The folder an entry lies in, as the menu leads there ("Programs\Games",
    // "Start Menu" for the files of the menu itself).
    const WCHAR* FolderOf(int index) const;
    NameFolder& Folder() { return folder_; }

    // An entry as the walk over the menu's entries met it.
    struct Walked {
        const LaunchNode* node;
        const LaunchNode* other;
        int folder;
        bool document;  // lies in Documents or Favorites
    };

private:
    bool Walk(ShellTree* tree, PodArray<Walked>* walked);
    bool WalkBelow(const LaunchNode* first, const LaunchNode* second, int folder, bool documents,
                   int depth, PodArray<Walked>* walked);
    int AddFolderText(int parent, const WCHAR* name);
    bool Build();
    void Clear();

    NameFolder folder_;
    PodArray<Walked> walked_;
    PodArray<Entry> entries_;  // in name order
    PodArray<WCHAR> text_;     // every folded name, one after the other
    PodArray<BYTE> starts_;
    PodArray<int> folderStarts_;  // each folder text's place in folderText_
    PodArray<WCHAR> folderText_;
    // The last query and its matches in name order: a longer query that
    // starts with it looks only among them.
    PodArray<WCHAR> lastText_;
    PodArray<int> lastMatches_;
    bool lastValid_ = false;
};

#endif
