#include "moskin/search_index.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "core/config_map.h"
#include "core/registry_read.h"
#include "core/scoped.h"
#include "moskin/launch_merge.h"
#include "moskin/shell_link.h"

namespace {

// What a character is for words: part of one, a mark that goes on the word
// before it, or a character that is a word of its own (an ideograph).
const BYTE kKnown = 1;
const BYTE kWordPart = 2;
const BYTE kOwnWord = 4;

const int kDeepest = 140;  // folders below folders: no tree is deeper

bool IsSurrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Latin letters with a stroke or a hook that decompose to nothing, and so
// are asked of the platform's comparison.
bool IsLatinLetterBlock(WCHAR c) {
    return (c >= 0x00C0 && c <= 0x024F) || (c >= 0x1E00 && c <= 0x1EFF);
}

int MapCase(DWORD flag, WCHAR* text, int length) {
    WCHAR out[8];
    int made = LCMapStringW(LOCALE_INVARIANT, flag, text, length, out, 8);
    if (made <= 0) return length;
    memcpy(text, out, made * sizeof(WCHAR));
    return made;
}

int FoldWith(DWORD flags, WCHAR* text, int length) {
    WCHAR out[8];
    int made = FoldStringW(flags, text, length, out, 8);
    if (made <= 0) return length;
    memcpy(text, out, made * sizeof(WCHAR));
    return made;
}

}  // namespace

NameFolder::~NameFolder() {
    for (Folded* page : pages_) delete[] page;
}

void NameFolder::Work(WCHAR c, Folded* folded) {
    folded->kind = kKnown;
    folded->count = 1;
    folded->chars[0] = c;
    if (IsSurrogate(c)) {
        // Half of a character beyond the basic plane: kept as it is.
        folded->kind |= kWordPart;
        return;
    }
    WORD type1 = 0, type3 = 0;
    GetStringTypeW(CT_CTYPE1, &c, 1, &type1);
    GetStringTypeW(CT_CTYPE3, &c, 1, &type3);
    const bool mark = (type3 & C3_NONSPACING) != 0 && (type3 & C3_ALPHA) == 0;
    if ((type1 & (C1_ALPHA | C1_DIGIT)) != 0 || mark) folded->kind |= kWordPart;
    if ((type3 & C3_IDEOGRAPH) != 0) folded->kind |= kOwnWord;
    if (c < 0x80) {
        if (c >= L'A' && c <= L'Z') folded->chars[0] = static_cast<WCHAR>(c - L'A' + L'a');
        return;
    }
    // The case folded both ways (final sigma, long s), ligatures expanded,
    // letters decomposed, the case folded again (what the ligatures gave).
    WCHAR text[8] = {c};
    int length = MapCase(LCMAP_UPPERCASE, text, 1);
    length = MapCase(LCMAP_LOWERCASE, text, length);
    length = FoldWith(MAP_EXPAND_LIGATURES, text, length);
    length = FoldWith(MAP_COMPOSITE | MAP_FOLDCZONE, text, length);
    length = MapCase(LCMAP_LOWERCASE, text, length);
    int kept = 0;
    for (int i = 0; i < length && kept < 3; ++i) {
        WORD type = 0;
        GetStringTypeW(CT_CTYPE3, &text[i], 1, &type);
        if ((type & C3_NONSPACING) != 0 && (type & C3_ALPHA) == 0) continue;
        folded->chars[kept++] = text[i];
    }
    folded->count = static_cast<BYTE>(kept);
    if (kept == 1 && IsLatinLetterBlock(folded->chars[0])) {
        // ø, ł, đ, ħ: the platform's comparison without accents holds them
        // equal to their plain letter.
        for (WCHAR plain = L'a'; plain <= L'z'; ++plain) {
            if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE | NORM_IGNORENONSPACE, &folded->chars[0], 1,
                               &plain, 1) != CSTR_EQUAL)
                continue;
            folded->chars[0] = plain;
            break;
        }
    }
    // The final sigma is a form of σ (the platform's comparison holds them
    // equal), which the case maps leave as it is.
    if (kept == 1 && folded->chars[0] == 0x03C2) folded->chars[0] = 0x03C3;
}

const NameFolder::Folded& NameFolder::Of(WCHAR c) {
    Folded*& page = pages_[c >> 8];
    if (page == nullptr) {
        page = new (std::nothrow) Folded[256]();
        if (page == nullptr) {
            Work(c, &fallback_);
            return fallback_;
        }
    }
    Folded& folded = page[c & 0xFF];
    if ((folded.kind & kKnown) == 0) Work(c, &folded);
    return folded;
}

int NameFolder::Fold(const WCHAR* text, int length, WCHAR* out, BYTE* starts, int room) {
    int made = 0;
    bool inWord = false;
    for (int i = 0; i < length; ++i) {
        const Folded& folded = Of(text[i]);
        const bool part = (folded.kind & kWordPart) != 0;
        const bool start = !inWord || (folded.kind & kOwnWord) != 0;
        if (folded.count == 0) continue;  // a mark: the word goes on
        if (made + folded.count > room) break;
        for (int j = 0; j < folded.count; ++j) {
            out[made] = folded.chars[j];
            if (starts != nullptr) starts[made] = static_cast<BYTE>(part && start && j == 0);
            ++made;
        }
        inWord = part;
    }
    return made;
}

SearchMatch MatchFolded(const WCHAR* name, const BYTE* starts, int length, const WCHAR* text, int textLength) {
    if (textLength <= 0 || textLength > length) return SEARCH_NONE;
    SearchMatch best = SEARCH_NONE;
    const WCHAR first = text[0];
    const size_t rest = static_cast<size_t>(textLength - 1) * sizeof(WCHAR);
    for (int i = 0; i + textLength <= length; ++i) {
        if (name[i] != first || memcmp(name + i + 1, text + 1, rest) != 0) continue;
        if (starts[i]) return SEARCH_WORD_START;
        best = SEARCH_INSIDE;
    }
    return best;
}

SearchIndex::~SearchIndex() = default;

namespace {

// Files that start a program: the kinds the platform runs, and shortcuts,
// which in the start menu lead to programs (outside Documents and Favorites,
// where they stand for the documents they open).
bool IsProgram(const LaunchNode* node, bool documents) {
    if (node->isFolder) return false;
    WCHAR path[MAX_PATH];
    WideOrAnsi(LaunchNodeWide(node)->path, node->path, path, MAX_PATH);
    const WCHAR* dot = wcsrchr(path, L'.');
    if (dot == nullptr || wcschr(dot, L'\\') != nullptr) return false;
    static const WCHAR* const kPrograms[] = {L".exe", L".com", L".bat", L".cmd", L".pif",
                                             L".scr", L".cpl", L".msc"};
    for (const WCHAR* kind : kPrograms)
        if (lstrcmpiW(dot, kind) == 0) return true;
    return !documents && lstrcmpiW(dot, L".lnk") == 0;
}

const char* const kPlacedEntries[] = {"Start", "Common Start", "Programs", "Common Programs",
                                      "Quick Launch"};
const char* const kDocumentEntries[] = {"Documents", "Favorites"};

bool SameName(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

}  // namespace

int SearchIndex::AddFolderText(int parent, const WCHAR* name) {
    // The parent's text, a backslash and the name.
    const int at = folderText_.Count();
    if (!folderStarts_.Append(at)) return -1;
    if (parent >= 0) {
        for (const WCHAR* c = FolderOf(parent); *c != 0; ++c)
            if (!folderText_.Append(*c)) return -1;
        if (!folderText_.Append(L'\\')) return -1;
    }
    for (const WCHAR* c = name; *c != 0; ++c)
        if (!folderText_.Append(*c)) return -1;
    if (!folderText_.Append(0)) return -1;
    return folderStarts_.Count() - 1;
}

const WCHAR* SearchIndex::FolderOf(int index) const {
    if (index < 0 || index >= folderStarts_.Count()) return L"";
    return &folderText_[folderStarts_[index]];
}

bool SearchIndex::WalkBelow(const LaunchNode* first, const LaunchNode* second, int folder,
                            bool documents, int depth, PodArray<Walked>* walked) {
    const LaunchNode* a = first != nullptr ? first->firstChild : nullptr;
    const LaunchNode* b = second != nullptr ? second->firstChild : nullptr;
    bool fine = true;
    MergeSiblings(a, b, [&](const MergedEntry& entry) {
        if (!walked->Append({entry.node, entry.other, folder, documents})) return fine = false;
        if (!entry.node->isFolder || depth >= kDeepest) return true;
        WCHAR name[MAX_PATH];
        WideOrAnsi(LaunchNodeWide(entry.node)->name, entry.node->name, name, MAX_PATH);
        int below = AddFolderText(folder, name);
        if (below < 0) return fine = false;
        return fine = WalkBelow(entry.node, entry.other, below, documents, depth + 1, walked);
    });
    return fine;
}

bool SearchIndex::Walk(ShellTree* tree, PodArray<Walked>* walked) {
    folderStarts_.Clear();
    folderText_.Clear();
    auto find = [&](const char* name) -> const LaunchNode* {
        LaunchNode* node = nullptr;
        return SUCCEEDED(tree->Find(name, &node)) ? node : nullptr;
    };
    int top = AddFolderText(-1, L"Start Menu");
    if (top < 0 || !WalkBelow(find("Start"), find("Common Start"), top, false, 0, walked)) return false;
    bool programsDone = false;
    bool fine = true;
    auto entry = [&](const char* name) {
        if (!fine) return;
        for (const char* placed : kPlacedEntries) {
            if (!SameName(name, placed)) continue;
            if (programsDone || (!SameName(name, "Programs") && !SameName(name, "Common Programs"))) return;
            programsDone = true;
            int programs = AddFolderText(-1, L"Programs");
            fine = programs >= 0 &&
                   WalkBelow(find("Programs"), find("Common Programs"), programs, false, 0, walked);
            return;
        }
        bool documents = false;
        for (const char* kind : kDocumentEntries) documents = documents || SameName(name, kind);
        WCHAR wide[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH) == 0) return;
        int folder = AddFolderText(-1, wide);
        fine = folder >= 0 && WalkBelow(find(name), nullptr, folder, documents, 0, walked);
    };
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kLaunchPath) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[MAX_PATH];
            LONG status = ReadValueAt(key, index, name, sizeof(name), nullptr, 0);
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) break;
            entry(name);
        }
    } else {
        for (const char* name : {"Programs", "Documents", "Favorites", "Settings", "Drives"}) entry(name);
    }
    return fine;
}

bool SearchIndex::Refresh(ShellTree* tree) {
    if (tree == nullptr) {
        Clear();
        return true;
    }
    PodArray<Walked> walked;
    if (!Walk(tree, &walked)) {
        Clear();
        return false;
    }
    bool same = walked.Count() == walked_.Count() && walked.Count() == entries_.Count();
    for (int i = 0; same && i < walked.Count(); ++i)
        same = walked[i].node == walked_[i].node && walked[i].other == walked_[i].other;
    if (same) return true;
    walked_.Swap(walked);
    if (!Build()) {
        Clear();
        return false;
    }
    return true;
}

void SearchIndex::Clear() {
    walked_.Clear();
    entries_.Clear();
    text_.Clear();
    starts_.Clear();
    lastValid_ = false;
}

bool SearchIndex::Build() {
    entries_.Clear();
    text_.Clear();
    starts_.Clear();
    lastValid_ = false;
    const int count = walked_.Count();
    // Each name folded once, with the platform's sort key of its name: the
    // entries go into the index in that order.
    PodArray<BYTE> keys;
    PodArray<int> keyStarts, order;
    PodArray<Entry> made;
    if (!keyStarts.Reserve(count + 1) || !order.Reserve(count) || !made.Reserve(count)) return false;
    for (int i = 0; i < count; ++i) {
        const LaunchNode* node = walked_[i].node;
        WCHAR name[MAX_PATH];
        WideOrAnsi(LaunchNodeWide(node)->name, node->name, name, MAX_PATH);
        const int length = lstrlenW(name);
        WCHAR folded[3 * MAX_PATH];
        BYTE starts[3 * MAX_PATH];
        const int foldedLength = folder_.Fold(name, length, folded, starts, 3 * MAX_PATH);
        Entry entry = {node, walked_[i].folder, text_.Count(), foldedLength,
                       IsProgram(node, walked_[i].document), walked_[i].other};
        if (!text_.Reserve(text_.Count() + foldedLength) || !starts_.Reserve(starts_.Count() + foldedLength))
            return false;
        for (int j = 0; j < foldedLength; ++j) {
            text_.Append(folded[j]);
            starts_.Append(starts[j]);
        }
        made.Append(entry);
        BYTE key[4 * MAX_PATH + 16];
        int keyLength = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, name, length,
                                     reinterpret_cast<LPWSTR>(key), sizeof(key));
        keyStarts.Append(keys.Count());
        if (keyLength <= 0) keyLength = 0;
        if (!keys.Reserve(keys.Count() + keyLength)) return false;
        for (int j = 0; j < keyLength; ++j) keys.Append(key[j]);
        order.Append(i);
    }
    keyStarts.Append(keys.Count());
    int* first = &order[0];
    if (count > 0) {
        std::stable_sort(first, first + count, [&](int a, int b) {
            const int la = keyStarts[a + 1] - keyStarts[a], lb = keyStarts[b + 1] - keyStarts[b];
            const int common = la < lb ? la : lb;
            int byKey = common > 0 ? memcmp(&keys[keyStarts[a]], &keys[keyStarts[b]], common) : 0;
            return byKey != 0 ? byKey < 0 : la < lb;
        });
    }
    if (!entries_.Reserve(count)) return false;
    for (int i = 0; i < count; ++i) entries_.Append(made[order[i]]);
    return true;
}

bool SearchIndex::Query(const WCHAR* text, PodArray<int>* results) {
    results->Clear();
    WCHAR folded[512];
    const int length = folder_.Fold(text, lstrlenW(text), folded, nullptr, 512);
    if (length == 0) {
        lastValid_ = false;
        return true;
    }
    // Typed on from the last query: only its matches can still match.
    bool narrower = lastValid_ && length >= lastText_.Count();
    for (int i = 0; narrower && i < lastText_.Count(); ++i) narrower = lastText_[i] == folded[i];
    PodArray<int> matches;
    PodArray<int> buckets[4];
    const int candidates = narrower ? lastMatches_.Count() : entries_.Count();
    if (!matches.Reserve(candidates)) return false;
    for (int c = 0; c < candidates; ++c) {
        const int i = narrower ? lastMatches_[c] : c;
        const Entry& entry = entries_[i];
        SearchMatch match = MatchFolded(&text_[0] + entry.text, &starts_[0] + entry.text, entry.length,
                                        folded, length);
        if (match == SEARCH_NONE) continue;
        matches.Append(i);
        const int bucket = (match == SEARCH_WORD_START ? 0 : 2) + (entry.program ? 0 : 1);
        if (!buckets[bucket].Append(i)) return false;
    }
    if (!results->Reserve(matches.Count())) return false;
    for (PodArray<int>& bucket : buckets)
        for (int i = 0; i < bucket.Count(); ++i) results->Append(bucket[i]);
    lastMatches_.Swap(matches);
    lastText_.Clear();
    for (int i = 0; i < length; ++i) lastText_.Append(folded[i]);
    lastValid_ = lastText_.Count() == length;
    return true;
}

bool SearchIndex::Names(const WCHAR* text) {
    WCHAR folded[512];
    const int length = folder_.Fold(text, lstrlenW(text), folded, nullptr, 512);
    if (length == 0) return false;
    for (int i = 0; i < entries_.Count(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.length == length && memcmp(&text_[0] + entry.text, folded, length * sizeof(WCHAR)) == 0)
            return true;
    }
    return false;
}
