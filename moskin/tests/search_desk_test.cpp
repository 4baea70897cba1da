// The start menu's search in the whole shell, in the session a user has (a
// Wine virtual desktop), worked with the X server's own keys and pointer and
// read from this second process through the accessible objects a screen
// reader reads: typing right after the menu opens finds entries of the
// launch tree by any part of their names, ranked, and starts the chosen one;
// a command is offered and run; entries added meanwhile are found; Esc goes
// back to the menu and a second Esc closes it.
#include <windows.h>
#include <oleacc.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "launch/tests/launch_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// Drives the shell as a child process and checks what it shows and what it starts. A test lays
// shortcuts in its own folder under the user's Programs, starts the shell, sends keys or pointer
// input, and polls the search window until its text and rows are the wanted ones. Whether an entry
// ran is told by a mark file, whose path is handed over in the shortcut's arguments. The shell
// answers in its own time, so input that depends on a change of window waits for that change
// first. The fixture closes the shell before it removes the folder.
const char kSearchClass[] = "MoskinSearch";

// A u8 literal is made of char8_t in C++20 and does not convert to std::string. Its bytes are
// UTF-8 already, so reading them as char is enough. The text must end in a zero.
std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}
// The system's own class for popup menus, shared by the menus of all programs, so a window of this
// class counts only together with the shell's process id.
const char kMenuClass[] = "#32768";

// One result as the list reports it: name is the row's accessible name, folder its accessible
// description. EXPECT_EQ on single rows and on whole vectors rests on the comparison here.
struct Row {
    std::wstring name;
    std::wstring folder;
    bool operator==(const Row& other) const { return name == other.name && folder == other.folder; }
};

// Lets a failed EXPECT_EQ print rows as readable text instead of raw bytes. It has to stay in
// Row's namespace, where the test library's printer finds it.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << WideUtf8(row.name) << " (" << WideUtf8(row.folder) << ")";
}

// What a screen reader reads of the search.
struct Seen {
    // The defaults are what a failed read leaves behind: empty texts, no rows, nothing chosen. A
    // chosen row's id counts from 1, so it stands at rows[selected - 1].
    std::wstring fieldName, fieldValue, listName;
    std::vector<Row> rows;
    LONG selected = 0;  // the chosen row's child id, 0 for none
    bool fieldFocused = false;
};

// Gives the client area's accessible object, or null when there is no window or it yields none.
// The caller owns the reference and must Release it.
IAccessible* ObjectOf(HWND window) {
    IAccessible* object = nullptr;
    if (window == nullptr || FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                                               reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

// Takes over the string an accessible call handed out: copies it, then frees it. A null, as left
// by a call that failed or had nothing to give, becomes an empty string; SysFreeString accepts
// null too.
std::wstring Take(BSTR text) {
    std::wstring taken = text != nullptr ? text : L"";
    SysFreeString(text);
    return taken;
}

// Accessible calls name their target by a VARIANT holding an integer: CHILDID_SELF (0) is the
// object itself, 1 and up are its children.
VARIANT Child(LONG id) {
    VARIANT child;
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// Reads the field and the result list in one pass and overwrites *seen completely, so nothing from
// an earlier poll survives. False means that one of the two could not be reached, and *seen is
// then blank.
bool ReadSearch(HWND popup, Seen* seen) {
    *seen = Seen();
    HWND field = FindWindowExA(popup, nullptr, "Edit", nullptr);
    HWND results = FindWindowExA(popup, nullptr, "MoskinSearchResults", nullptr);
    IAccessible* fieldObject = ObjectOf(field);
    IAccessible* list = ObjectOf(results);
    // Both objects are needed: while the popup is being built or taken down one may be absent, and
    // half a reading could pass for a real state.
    bool read = fieldObject != nullptr && list != nullptr;
    if (read) {
        BSTR text = nullptr;
        fieldObject->get_accName(Child(CHILDID_SELF), &text);
        seen->fieldName = Take(text);
        text = nullptr;
        fieldObject->get_accValue(Child(CHILDID_SELF), &text);
        seen->fieldValue = Take(text);
        VARIANT state;
        VariantInit(&state);
        if (SUCCEEDED(fieldObject->get_accState(Child(CHILDID_SELF), &state)) && state.vt == VT_I4)
            seen->fieldFocused = (state.lVal & STATE_SYSTEM_FOCUSED) != 0;
        text = nullptr;
        list->get_accName(Child(CHILDID_SELF), &text);
        seen->listName = Take(text);
        LONG count = 0;
        list->get_accChildCount(&count);
        // Child ids start at 1. At most 50 rows are read, so a longer list would report 50, and a
        // test can't wait for a larger number.
        for (LONG id = 1; id <= count && id <= 50; ++id) {
            Row row;
            text = nullptr;
            list->get_accName(Child(id), &text);
            row.name = Take(text);
            text = nullptr;
            list->get_accDescription(Child(id), &text);
            row.folder = Take(text);
            seen->rows.push_back(row);
        }
        VARIANT selection;
        VariantInit(&selection);
        // With nothing chosen the call returns S_FALSE, which SUCCEEDED would let through, hence
        // the comparison with S_OK. A single choice comes as an integer id; any other form leaves
        // selected at 0.
        if (list->get_accSelection(&selection) == S_OK && selection.vt == VT_I4) seen->selected = selection.lVal;
    }
    if (fieldObject != nullptr) fieldObject->Release();
    if (list != nullptr) list->Release();
    return read;
}

// Shared ground for the tests. Entries the shell should find at its start are made before
// StartShell; start_ and desktop_ are valid only after it.
class SearchDesk : public ::testing::Test {
protected:
    void SetUp() override {
        com_ = SUCCEEDED(CoInitialize(nullptr));
        WCHAR programs[MAX_PATH] = L"";
        ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, 0, programs));
        root_ = WideUtf8(programs) + "\\Corvane Search Test";
        // Clears what an earlier run that broke off may have left, since stray shortcuts would
        // change the row counts the tests wait for. The stored configuration goes for the same
        // reason: the shell is to start from its defaults.
        RemoveFolderTree(root_);
        ASSERT_TRUE(MakeFolder(root_));
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
    }
    void StartShell() {
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        HWND bar = nullptr;
        // Ends when the bar has its start button, or at once when the shell has exited, so a crash
        // at start doesn't cost the full 30 seconds. bar is looked up anew on each poll, and the
        // check after the wait catches the case where none was there.
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), "VarnetBar");
            bar = bars.empty() ? nullptr : bars[0];
            return (bar != nullptr && FindWindowExA(bar, nullptr, "MoskinStartButton", nullptr) != nullptr) ||
                   shell_.Wait(0);
        }, 30000)) << "the shell shows its bar";
        ASSERT_NE(nullptr, bar);
        start_ = FindWindowExA(bar, nullptr, "MoskinStartButton", nullptr);
        // Matched by process id as well as class, so that another program's window isn't taken.
        // TearDown sends its close request here.
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == "DesktopBackgroundClass";
        });
    }
    void TearDown() override {
        // Id() is 0 when the shell was never started, as when SetUp failed; then there is nothing
        // to close.
        if (shell_.Id() != 0 && !shell_.Wait(0)) {
            if (HWND popup = Popup()) XKeys("Escape");
            DWORD_PTR answer = 0;
            // The shell is asked to close, with a limit of 20 seconds so that a hung one can't
            // block the run. If it hasn't ended 30 seconds later it is killed, because the next
            // test starts a shell of its own.
            if (desktop_ != nullptr) SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(30000)) shell_.Kill();
        }
        RemoveFolderTree(root_);
        // Only a CoInitialize that succeeded may be balanced, and S_FALSE (already initialised)
        // counts as success.
        if (com_) CoUninitialize();
    }

    // A shortcut below the test's folder that runs the mark program.
    void Shortcut(const std::string& relative, const std::string& mark) {
        const std::string path = root_ + "\\" + relative;
        // Cuts the file name off to get the folder: "Sub\Big Kwalifier.lnk" gives root_\Sub, and a
        // bare "Makwa.lnk" gives root_ itself. The result of creating it is not looked at, because
        // the folder often exists already; a real failure shows when the shortcut can't be made.
        const size_t slash = path.rfind('\\');
        SHCreateDirectoryExW(nullptr, Utf8Wide(path.substr(0, slash)).c_str(), nullptr);
        ASSERT_TRUE(MakeShortcutW(Utf8Wide(path), Utf8Wide(MarkProgram()), Utf8Wide(Mark(mark)))) << relative;
    }
    // An empty file is enough, as only its name and extension matter to the ranking. It has no
    // mark, so a test can't tell whether it was opened.
    void Document(const std::string& relative) {
        const std::string path = root_ + "\\" + relative;
        const size_t slash = path.rfind('\\');
        SHCreateDirectoryExW(nullptr, Utf8Wide(path.substr(0, slash)).c_str(), nullptr);
        HANDLE file = CreateFileW(Utf8Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << relative;
        CloseHandle(file);
    }
    // The file's path, whether or not it exists yet. It goes into a shortcut's arguments or a
    // typed command, and the program run from there creates the file.
    std::string Mark(const std::string& name) { return marks_ / (name + ".mark"); }
    // Waits for the mark, since the program starts some time after the key press. What the mark
    // holds are the arguments that followed its path.
    bool Ran(const std::string& name, std::string* content = nullptr) {
        std::string text;
        bool ran = WaitForMark(Mark(name), &text);
        if (content != nullptr) *content = text;
        return ran;
    }
    // Looks once and doesn't wait. To show that an entry did not run, call it after Ran has seen
    // the mark of the entry that did.
    bool Exists(const std::string& mark) { return GetFileAttributesA(Mark(mark).c_str()) != INVALID_FILE_ATTRIBUTES; }

    // Looked up on each call, because the search window comes and goes during a test and a kept
    // handle would go stale.
    HWND Popup() {
        std::vector<HWND> found = WindowsOf(shell_.Id(), kSearchClass);
        return found.empty() ? nullptr : found[0];
    }
    bool MenuShown() { return !WindowsOf(shell_.Id(), kMenuClass).empty(); }
    // Ctrl+Esc, and the menu on the screen.
    void OpenMenu(const char* keys = "ctrl+Escape") {
        ASSERT_TRUE(XKeys(keys));
        // Typing follows directly in the tests; keys sent before the menu is up would go to
        // whatever window is in front.
        ASSERT_TRUE(WaitUntil([&] { return MenuShown(); }, 10000)) << "the start menu opens";
    }
    // The search once it shows typed, with rows as wanted.
    Seen SearchShowing(const std::wstring& typed, size_t rows) {
        // Returns the last reading even when the wait ran out, and reports that without ending the
        // test. Callers therefore check the number of rows before they index into them.
        Seen seen;
        HWND popup = nullptr;
        WaitUntil([&] {
            popup = Popup();
            // Text and row count are both required: the field can hold the typed text while the
            // list still shows the rows of the text before it.
            return popup != nullptr && ReadSearch(popup, &seen) && seen.fieldValue == typed && seen.rows.size() == rows;
        }, 10000);
        if (seen.fieldValue != typed || seen.rows.size() != rows) {
            std::string shown;
            for (const Row& row : seen.rows) shown += " [" + WideUtf8(row.name) + "]";
            // The message tells where the keys may have gone instead: the window in front, whether
            // a menu or the search shows, and the text of an open Notepad. WM_GETTEXT works across
            // processes because the system carries its buffer over.
            ADD_FAILURE() << "typed \"" << WideUtf8(typed) << "\", the field holds \"" << WideUtf8(seen.fieldValue)
                          << "\" with" << shown << "; in front: " << [] {
                                 char name[64] = "";
                                 GetClassNameA(GetForegroundWindow(), name, 64);
                                 return std::string(name);
                             }() << (Popup() ? ", the search shows" : ", no search") << (MenuShown() ? ", a menu shows" : "")
                          << [] {
                                 HWND notepad = FindWindowA("Notepad", nullptr);
                                 HWND edit = notepad ? FindWindowExA(notepad, nullptr, "Edit", nullptr) : nullptr;
                                 char text[128] = "";
                                 if (edit) SendMessageA(edit, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text));
                                 return std::string(edit ? "; Notepad holds \"" : "") + text + (edit ? "\"" : "");
                             }();
            // The process id in the name keeps the pictures of different runs apart.
            ScreenShot shot;
            if (shot.Take()) shot.SavePng("/tmp/corvane-search-" + std::to_string(GetCurrentProcessId()) + ".png");
        }
        return seen;
    }
    // Characters typed as the platform's keyboard gives them to the
    // program in front (KEYEVENTF_UNICODE), for letters the X keyboard here
    // has no keys for.
    static bool TypeUnicode(const std::wstring& text) {
        // Each UTF-16 unit becomes a press and a release with the character in wScan and no
        // virtual key, so four Cyrillic letters make eight inputs. All go in one SendInput call,
        // which keeps other input from falling between them; a smaller count returned means some
        // were blocked.
        std::vector<INPUT> inputs;
        for (WCHAR c : text) {
            for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
                INPUT input = {};
                input.type = INPUT_KEYBOARD;
                input.ki.wScan = c;
                input.ki.dwFlags = KEYEVENTF_UNICODE | up;
                inputs.push_back(input);
            }
        }
        return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
    }

    bool com_ = false;
    std::string root_;
    TempFolder marks_;
    ChildProcess shell_;
    HWND start_ = nullptr;
    HWND desktop_ = nullptr;
};

// The folder text a row shows starts at Programs, not at the drive. Its last part must stay the
// same as the folder name SetUp puts into root_.
const std::wstring kTestFolder = L"Programs\\Corvane Search Test";

TEST_F(SearchDesk, TypingFindsAnEntrySeveralFoldersDeepAndEnterStartsIt) {
    Shortcut("Zq Deep\\Level Two\\Level Three\\Xylophone Maker.lnk", "xylophone");
    Shortcut("Zq Deep\\Other.lnk", "other");
    StartShell();
    OpenMenu();
    ASSERT_TRUE(XType("xylo"));
    Seen seen = SearchShowing(L"xylo", 1);
    ASSERT_NE(nullptr, Popup()) << "typing opens the search";
    EXPECT_FALSE(MenuShown()) << "the search takes the menu's place";
    EXPECT_EQ(L"Search", seen.fieldName);
    EXPECT_TRUE(seen.fieldFocused);
    EXPECT_EQ(L"Search results", seen.listName);
    ASSERT_EQ(1u, seen.rows.size());
    // The extra parentheses are needed: without them the macro would split its arguments at the
    // comma inside the braces.
    EXPECT_EQ((Row{L"Xylophone Maker", kTestFolder + L"\\Zq Deep\\Level Two\\Level Three"}), seen.rows[0]);
    EXPECT_EQ(1, seen.selected) << "the first is chosen";
    ASSERT_TRUE(XKeys("Return"));
    std::string content;
    EXPECT_TRUE(Ran("xylophone", &content)) << "Enter starts it";
    // The mark can appear before the window has gone, so closing is waited for separately.
    EXPECT_TRUE(WaitUntil([&] { return Popup() == nullptr; }, 5000));
    EXPECT_FALSE(Exists("other"));
}

// Word starts before insides, programs before documents, then by name;
// letter case and accents do not count.
TEST_F(SearchDesk, ResultsAreRankedAndArrowsAndThePointerChoose) {
    // Seven of these eight names hold "kwa" once case and accents are dropped; the folded "kea
    // other" does not. They are made in an order unlike the expected one, so the result can't come
    // from creation order.
    Shortcut("Kwa Tool.lnk", "tool");
    Document("Kwa Notes.txt");
    Shortcut("Sub\\Big Kwalifier.lnk", "big");
    Shortcut("Makwa.lnk", "makwa");
    Document("Bakwa.txt");
    Document("Akwa Doc.txt");
    Shortcut(U8(u8"Sub\\K\u00C9\u00E0 Other.lnk"), "other");  // no match: "kéà"
    Shortcut(U8(u8"Sub\\\u00C0kw\u00E1 Accented.lnk"), "accented");  // "Àkwá": inside, a program
    StartShell();
    OpenMenu();
    ASSERT_TRUE(XType("KWA"));
    Seen seen = SearchShowing(L"KWA", 7);
    const std::wstring sub = kTestFolder + L"\\Sub";
    // Rows 1 to 3 have a word starting with "kwa": two programs by name, B before K, then the
    // document. Rows 4 to 7 hold it inside a word: again two programs, then two documents. Big
    // Kwalifier comes first although the match is its second word and it lies in a subfolder.
    EXPECT_EQ((std::vector<Row>{{L"Big Kwalifier", sub},
                                {L"Kwa Tool", kTestFolder},
                                {L"Kwa Notes", kTestFolder},
                                {L"\u00C0kw\u00E1 Accented", sub},
                                {L"Makwa", kTestFolder},
                                {L"Akwa Doc", kTestFolder},
                                {L"Bakwa", kTestFolder}}),
              seen.rows);
    // The keyboard: down twice chooses the third... and up once the second.
    ASSERT_TRUE(XKeys("Down Down Up"));
    // Row 1 is chosen at the start, so the keys go 1, 2, 3 and back to 2, which is Kwa Tool.
    ASSERT_TRUE(WaitUntil([&] { return ReadSearch(Popup(), &seen) && seen.selected == 2; }, 5000))
        << seen.selected;
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(Ran("tool"));
    // Big Kwalifier was the row chosen at first; without its mark, Enter is known to have followed
    // the arrows.
    EXPECT_FALSE(Exists("big"));

    // The pointer: a click on a row starts that one.
    OpenMenu();
    ASSERT_TRUE(XType("kwa"));
    seen = SearchShowing(L"kwa", 7);
    ASSERT_EQ(7u, seen.rows.size());
    IAccessible* list = ObjectOf(FindWindowExA(Popup(), nullptr, "MoskinSearchResults", nullptr));
    ASSERT_NE(nullptr, list);
    LONG left = 0, top = 0, width = 0, height = 0;
    // Child 5 is the fifth row, Makwa. The location comes as left, top, width and height in screen
    // coordinates, which is what the pointer needs.
    ASSERT_EQ(S_OK, list->accLocation(&left, &top, &width, &height, Child(5)));
    list->Release();
    // The pointer first comes to rest on the row, three pixels above the middle, so that the click
    // arrives after real movement over it.
    ASSERT_TRUE(XMove({left + width / 2, top + height / 2 - 3}));
    ASSERT_TRUE(XClick({left + width / 2, top + height / 2}));
    EXPECT_TRUE(Ran("makwa"));
}

TEST_F(SearchDesk, ACommandIsOfferedAndRunsAsTheRunDialogWould) {
    Shortcut("Notes Keeper.lnk", "keeper");
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string copy = std::string(windows) + "\\zqmark.exe";
    ASSERT_TRUE(CopyFileA(MarkProgram().c_str(), copy.c_str(), FALSE));
    // Deletes the copy however the test body ends, also when an ASSERT returns early; otherwise a
    // program would stay behind in the system's folder.
    struct Removed {
        std::string path;
        ~Removed() { DeleteFileA(path.c_str()); }
    } removed{copy};
    StartShell();
    // A full path with its argument.
    // Typed with forward slashes, which the platform takes as well: xdotool
    // here does not keep a typed backslash in its place.
    auto forward = [](std::string path) {
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    };
    // The mark program takes its first argument as the file to write and the rest as content, so
    // "one two" in the mark shows that the arguments arrived whole.
    const std::string command = forward(MarkProgram()) + " " + forward(Mark("command")) + " one two";
    OpenMenu();
    ASSERT_TRUE(XType(command));
    Seen seen = SearchShowing(Utf8Wide(command), 1);
    ASSERT_EQ(1u, seen.rows.size());
    // The row repeats the command as typed, forward slashes included, so the expected text is
    // built from the same string.
    EXPECT_EQ(L"Run " + Utf8Wide(command), seen.rows[0].name);
    ASSERT_TRUE(XKeys("Return"));
    std::string content;
    ASSERT_TRUE(Ran("command", &content));
    EXPECT_EQ("one two", content);

    // A program on the path: offered by its name alone, and run with its
    // arguments (a copy of the mark program in the system's folder).
    OpenMenu();
    ASSERT_TRUE(XType("notepad"));
    // One row means that the command is the only offer; a launch entry with "notepad" in its name
    // would break this count.
    seen = SearchShowing(L"notepad", 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ(L"Run notepad", seen.rows[0].name);
    ASSERT_TRUE(XKeys("Escape"));
    // Each Esc waits for its effect. The second must reach the menu, not a search that is still
    // closing.
    ASSERT_TRUE(WaitUntil([&] { return MenuShown(); }, 5000));
    ASSERT_TRUE(XKeys("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !MenuShown(); }, 5000));
    OpenMenu();
    const std::string onPath = "zqmark " + forward(Mark("path")) + " three";
    ASSERT_TRUE(XType(onPath));
    seen = SearchShowing(Utf8Wide(onPath), 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ(L"Run " + Utf8Wide(onPath), seen.rows[0].name);
    ASSERT_TRUE(XKeys("Return"));
    ASSERT_TRUE(Ran("path", &content));
    EXPECT_EQ("three", content);

    // What is neither an entry nor a command is not offered.
    OpenMenu();
    ASSERT_TRUE(XType("notes"));
    // "notes" matches Notes Keeper, and the count of one shows that no "Run notes" row stands
    // beside it.
    seen = SearchShowing(L"notes", 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ(L"Notes Keeper", seen.rows[0].name);
}

TEST_F(SearchDesk, EntriesAddedOrRemovedWhileTheMenuIsClosedAreFound) {
    Shortcut("Zq Deep\\Xylophone Maker.lnk", "xylophone");
    StartShell();
    OpenMenu();
    // A search before the change makes sure the shell has already looked through the tree once, so
    // the later result can't come from a first reading.
    ASSERT_TRUE(XType("zebr"));
    Seen seen = SearchShowing(L"zebr", 0);
    EXPECT_EQ(0u, seen.rows.size());
    ASSERT_TRUE(XKeys("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return MenuShown(); }, 5000));
    ASSERT_TRUE(XKeys("Escape"));
    // Both windows must be gone before the files change, or the test would cover a change under an
    // open menu instead.
    ASSERT_TRUE(WaitUntil([&] { return !MenuShown() && Popup() == nullptr; }, 5000));

    // A new folder two deep with a shortcut in it, and the old one gone.
    Shortcut("Zq Deep\\Fresh\\Inner\\Zebra Later.lnk", "zebra");
    ASSERT_TRUE(DeleteFileW(Utf8Wide(root_ + "\\Zq Deep\\Xylophone Maker.lnk").c_str()));
    OpenMenu();
    ASSERT_TRUE(XType("zebr"));
    seen = SearchShowing(L"zebr", 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ((Row{L"Zebra Later", kTestFolder + L"\\Zq Deep\\Fresh\\Inner"}), seen.rows[0]);
    // Empties the field in place, so the next words are searched without leaving the window.
    ASSERT_TRUE(XKeys("ctrl+a BackSpace"));
    ASSERT_TRUE(XType("xylo"));
    // No row at all: the deleted shortcut is forgotten, and "xylo" isn't offered as a command
    // either.
    seen = SearchShowing(L"xylo", 0);
    EXPECT_EQ(0u, seen.rows.size());
    ASSERT_TRUE(XKeys("ctrl+a BackSpace"));
    ASSERT_TRUE(XType("zebra"));
    seen = SearchShowing(L"zebra", 1);
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(Ran("zebra"));
}

TEST_F(SearchDesk, EscGoesBackToTheMenuAndASecondEscClosesIt) {
    StartShell();
    OpenMenu("super");
    ASSERT_TRUE(XType("q"));
    // Waits for the change of windows and not for a row count, because how many entries contain a
    // "q" depends on what is installed.
    ASSERT_TRUE(WaitUntil([&] { return Popup() != nullptr && !MenuShown(); }, 10000));
    // The start button stays pressed while the search stands in for the menu. The state carries
    // other bits, such as focus, so only the pushed bit is compared.
    EXPECT_EQ(BST_PUSHED, static_cast<int>(SendMessageA(start_, BM_GETSTATE, 0, 0)) & BST_PUSHED);
    ASSERT_TRUE(XKeys("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return Popup() == nullptr && MenuShown(); }, 10000))
        << "the first Esc goes back to the menu";
    ASSERT_TRUE(XKeys("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return Popup() == nullptr && !MenuShown(); }, 10000)) << "the second closes it";
    // Half a second more, then a second look: this catches a menu or search that comes back after
    // it had closed.
    PumpMessagesFor(500);
    EXPECT_EQ(nullptr, Popup());
    EXPECT_FALSE(MenuShown());

    // The menu's Search entry opens it empty; the keyboard reaches it.
    OpenMenu();
    // The four Ups tie this step to the place of the Search entry in the menu; a change in the
    // menu's order needs a new count.
    ASSERT_TRUE(XKeys("Up Up Up Up Return"));
    Seen seen = SearchShowing(L"", 0);
    EXPECT_NE(nullptr, Popup());
    EXPECT_EQ(L"Search", seen.fieldName);
    ASSERT_TRUE(XKeys("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return Popup() == nullptr && MenuShown(); }, 10000));
    ASSERT_TRUE(XKeys("Escape"));
}

TEST_F(SearchDesk, WinSOpensTheSearchAtOnce) {
    Shortcut("Zq Deep\\Xylophone Maker.lnk", "xylophone");
    StartShell();
    ASSERT_TRUE(XKeys("super+s"));
    // With nothing typed the list is empty; the search does not begin by showing the whole tree.
    Seen seen = SearchShowing(L"", 0);
    ASSERT_NE(nullptr, Popup());
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(seen.fieldFocused);
    ASSERT_TRUE(XType("xylo"));
    seen = SearchShowing(L"xylo", 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ(L"Xylophone Maker", seen.rows[0].name);
    // Win+S again closes it.
    ASSERT_TRUE(XKeys("super+s"));
    // Unlike Esc, this must not lead back to the menu, so both windows are required to be gone.
    EXPECT_TRUE(WaitUntil([&] { return Popup() == nullptr && !MenuShown(); }, 5000));
}

// Names in any script are found by their own letters, typed as the
// platform types them.
TEST_F(SearchDesk, UnicodeNamesAreFoundByTheirOwnLetters) {
    Shortcut(U8(u8"\u0411\u043B\u043E\u043A\u043D\u043E\u0442 \u0422\u0435\u0441\u0442.lnk"), "cyrillic");
    Shortcut(U8(u8"\u00C9clair Caf\u00E9.lnk"), "eclair");
    StartShell();
    OpenMenu();
    // Typed in small letters while the name starts with a capital, so letter case has to be
    // ignored outside the Latin alphabet as well.
    ASSERT_TRUE(TypeUnicode(L"\u0431\u043B\u043E\u043A"));
    Seen seen = SearchShowing(L"\u0431\u043B\u043E\u043A", 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ(L"\u0411\u043B\u043E\u043A\u043D\u043E\u0442 \u0422\u0435\u0441\u0442", seen.rows[0].name);
    ASSERT_TRUE(XKeys("ctrl+a BackSpace"));
    // Plain letters find the accented name, and the text runs across the space between its two
    // words.
    ASSERT_TRUE(XType("eclair cafe"));
    seen = SearchShowing(L"eclair cafe", 1);
    ASSERT_EQ(1u, seen.rows.size());
    EXPECT_EQ(L"\u00C9clair Caf\u00E9", seen.rows[0].name);
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(Ran("eclair"));
}

}  // namespace
