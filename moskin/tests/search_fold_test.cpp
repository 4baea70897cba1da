// How the start menu's search folds names and what it takes as a match: the
// platform's own case, ligature, compatibility and decomposition foldings,
// marks dropped, and words' starts, as a table of names.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "moskin/search_index.h"

namespace {

// Runs one name through Fold and returns exactly the characters Fold counted, so the result
// doesn't rely on a terminator in the buffer. When starts is given, it receives one mark per
// folded character, not per source character: '^' where a word begins, '.' elsewhere.
std::wstring Folded(NameFolder& folder, const std::wstring& text, std::string* starts = nullptr) {
    WCHAR out[256];
    BYTE begins[256];
    int length = folder.Fold(text.c_str(), static_cast<int>(text.size()), out, begins, 256);
    if (starts != nullptr) {
        // Cleared first, so that a test can pass the same string to several calls.
        starts->clear();
        for (int i = 0; i < length; ++i) *starts += begins[i] ? '^' : '.';
    }
    return std::wstring(out, length);
}

struct FoldCase {
    const wchar_t* name;
    const wchar_t* folded;
};

TEST(SearchFold, NamesFoldAsThePlatformFoldsThem) {
    const FoldCase cases[] = {
        {L"Notepad", L"notepad"},
        {L"\u00C9clair Caf\u00E9", L"eclair cafe"},                      // decomposed, marks dropped
        {L"E\u0301clair", L"eclair"},                                    // already decomposed
        {L"Stra\u00DFe", L"strasse"},                                    // a ligature expanded
        {L"\u00C6sop \u0152uvre", L"aesop oeuvre"},
        {L"\uFB01le", L"file"},                                          // compatibility forms
        {L"\uFF21\uFF22", L"ab"},
        {L"\u00D8ster \u0141\u00F3d\u017A", L"oster lodz"},              // letters the platform's comparison holds plain
        {L"\u0411\u043B\u043E\u043A\u043D\u043E\u0442", L"\u0431\u043B\u043E\u043A\u043D\u043E\u0442"},
        {L"\u039F\u0394\u039F\u03A3 \u03BF\u03B4\u03CC\u03C2", L"\u03BF\u03B4\u03BF\u03C3 \u03BF\u03B4\u03BF\u03C3"},  // final sigma
        {L"\u7A0B\u5E8F", L"\u7A0B\u5E8F"},
        {L"\xD834\xDD1E Notes", L"\xD834\xDD1E notes"},                   // beyond the basic plane, kept
    };
    // One folder serves every row, so a name that upset the folding of the next would show here
    // too.
    NameFolder folder;
    for (const FoldCase& row : cases) EXPECT_EQ(std::wstring(row.folded), Folded(folder, row.name)) << row.folded;
}

TEST(SearchFold, WordsStartAfterWhatIsNoLetterOrDigit) {
    NameFolder folder;
    std::string starts;
    Folded(folder, L"Big Kwa-tool (x86).exe", &starts);
    // The space, hyphen, brackets and dot each get a '.', and the character after them a '^': B,
    // K, t, x and e.
    EXPECT_EQ("^...^...^.....^....^..", starts);
    Folded(folder, L"\u00C9clair 7zip", &starts);
    // The accented first letter folds to a single character, which leaves the 7 at index 7. The z
    // after it starts no new word, since a digit counts as part of one.
    EXPECT_EQ("^......^...", starts);
    Folded(folder, L"\u7A0B\u5E8F", &starts);  // each ideograph a word of its own
    EXPECT_EQ("^^", starts);
}

struct MatchCase {
    const wchar_t* name;
    const wchar_t* typed;
    SearchMatch match;
};

// A word's start wins over an earlier hit inside a word: in "Makwa Kwa" the text is found at index
// 2 and again at 6, and the answer is SEARCH_WORD_START. Empty typed text matches nothing, and
// typed spaces and punctuation count, so "pain t" misses "Paint".
TEST(SearchFold, TypedTextMatchesAtAWordsStartOrInsideOne) {
    const MatchCase cases[] = {
        {L"Kwa Tool", L"kwa", SEARCH_WORD_START},   {L"Big Kwalifier", L"KWA", SEARCH_WORD_START},
        {L"Makwa", L"kwa", SEARCH_INSIDE},          {L"Makwa Kwa", L"kwa", SEARCH_WORD_START},
        {L"\u00C0kw\u00E1", L"kwa", SEARCH_INSIDE}, {L"Notes", L"notes!", SEARCH_NONE},
        {L"Notes", L"", SEARCH_NONE},               {L"Stra\u00DFe", L"strasse", SEARCH_WORD_START},
        {L"Paint", L"int", SEARCH_INSIDE},          {L"Paint", L"pain t", SEARCH_NONE},
    };
    NameFolder folder;
    for (const MatchCase& row : cases) {
        WCHAR name[256], typed[256];
        BYTE starts[256];
        int nameLength = folder.Fold(row.name, lstrlenW(row.name), name, starts, 256);
        // Typed text goes through the same folding as the name, so "KWA" meets "kwa"; its word
        // starts aren't needed, hence the null.
        int typedLength = folder.Fold(row.typed, lstrlenW(row.typed), typed, nullptr, 256);
        EXPECT_EQ(row.match, MatchFolded(name, starts, nameLength, typed, typedLength))
            << std::string(row.name, row.name + lstrlenW(row.name)) << " / "
            << std::string(row.typed, row.typed + lstrlenW(row.typed));
    }
}

}  // namespace
