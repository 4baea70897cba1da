// The start button, its menu and quick launch in a real bar, against a
// fixture start menu in the real registry and files: shortcuts made with
// the platform's shell link to a test program that leaves a mark file.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "launch/tests/launch_fixture.h"
#include "moskin/tests/menu_script.h"
#include "moskin/tests/stage.h"
#include "tests/support/keys.h"
#include "tests/support/message_box.h"
#include "tests/support/mouse.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

#include <atomic>
#include <thread>

namespace {

const char kStartClass[] = "MoskinStartButton";
const char kQuickClass[] = "MoskinQuickButton";

// The fixture's folders and its shortcuts, each to launch_mark with a mark
// file of its own.
class StartMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folders[] = {"Start",           "CommonStart",          "Programs",
                                 "Programs\\Accessories", "Programs\\Games", "CommonPrograms",
                                 "CommonPrograms\\Accessories", "CommonPrograms\\Tools", "Docs",
                                 "Quick"};
        for (const char* folder : folders) ASSERT_TRUE(MakeFolder(root / folder)) << folder;
        Shortcut("Start\\Notepad.lnk", "notepad");
        Shortcut("CommonStart\\Calculator.lnk", "calculator");
        Shortcut("Programs\\Accessories\\Paint.lnk", "paint");
        Shortcut("Programs\\Zeta.lnk", "zeta");
        Shortcut("CommonPrograms\\Accessories\\WordPad.lnk", "wordpad");
        Shortcut("CommonPrograms\\Tools\\Disk.lnk", "disk");
        Shortcut("Quick\\Browser.lnk", "browser");
        Shortcut("Quick\\Mail.lnk", "mail");
        ASSERT_TRUE(MakeFile(root / "Docs\\Letter.txt"));
        // No "Favorites": a user removed it.
        values.Set("Start", root / "Start");
        values.Set("Common Start", root / "CommonStart");
        values.Set("Programs", root / "Programs");
        values.Set("Common Programs", root / "CommonPrograms");
        values.Set("Documents", root / "Docs");
        values.Set("Settings", "standard");
        values.Set("Drives", "standard");
        values.Set("Quick Launch", root / "Quick");
    }
    void TearDown() override { stage.Close(); }

    void Shortcut(const std::string& relative, const std::string& mark) {
        ASSERT_TRUE(MakeShortcut(root / relative, MarkProgram(), Mark(mark))) << relative;
    }
    std::string Mark(const std::string& name) { return root / (name + ".mark"); }
    bool Ran(const std::string& name) {
        std::string content;
        return WaitForMark(Mark(name), &content);
    }

    // The shell's services with the desktop and the tree, a bar with the
    // start button and quick launch; at the top, or where a bar saved at y
    // opens.
    void OpenBar(LONG y = 0) {
        ASSERT_TRUE(stage.StartServices(Stage::STAGE_LAUNCH | Stage::STAGE_DESKTOP));
        ASSERT_TRUE(stage.OpenBar(0, y));
        ASSERT_NE(nullptr, stage.AddPlugin(5));
        quick = stage.AddPlugin(4);
        ASSERT_NE(nullptr, quick);
        stage.Layout();
        start = FindWindowExA(stage.Bar(), nullptr, kStartClass, nullptr);
        ASSERT_NE(nullptr, start);
    }
    RECT Rect(HWND window) {
        RECT rect;
        GetWindowRect(window, &rect);
        return rect;
    }
    void ClickStart() { Click(CenterOf(Rect(start))); }

    TempFolder root;
    LaunchValues values;
    Stage stage;
    HWND start = nullptr;
    ShellPlugin* quick = nullptr;
};

TEST_F(StartMenuTest, TheMenuHoldsTheStartFilesTheEntriesAndTheCommandsInOrder) {
    OpenBar();
    MenuScript script({Keys({VK_ESCAPE})});
    ClickStart();
    script.Join();
    ASSERT_TRUE(script.complete);
    const ReadMenu& menu = script.menus[0];
    // Both start folders' files first; Programs first among the entries; the
    // other entries in the configuration's order; no Favorites.
    EXPECT_EQ((std::vector<std::string>{"Calculator", "Notepad", "-", "&Programs", "&Documents",
                                        "Dri&ves", "&Settings", "-", "Search...", "&Run...", "-", "&Log Off...",
                                        "Sh&ut Down..."}),
              menu.Texts());
    for (const ReadItem& item : menu.items) {
        if (item.separator) continue;
        EXPECT_TRUE(item.drawnIcon) << item.text << " has no icon";
        EXPECT_EQ(item.text == "&Programs" || item.text == "&Documents" || item.text == "Dri&ves" ||
                      item.text == "&Settings",
                  item.popup)
            << item.text;
    }
    // Beside the bar's edge, at the button, on the bar's monitor.
    RECT bar = Rect(stage.Bar());
    EXPECT_EQ(bar.bottom, menu.rect.top);
    EXPECT_EQ(Rect(start).left, menu.rect.left);
    // The icons are drawn: each item's icon column is not one colour.
    for (const ReadItem& item : menu.items) {
        if (item.separator) continue;
        RECT column = item.rect;
        column.right = column.left + 2 * GetSystemMetrics(SM_CXSMICON);
        EXPECT_TRUE(menu.Varied(column)) << item.text << " shows no icon";
    }
}

// The plain columns between an item's icon and its text, as the item shows
// on the screen: the columns after the first drawn run (the icon) up to the
// next drawn one (the text's first letter).
int GapAfterIcon(const ReadMenu& menu, const ReadItem& item) {
    auto drawn = [&](LONG x) { return menu.Varied(RECT{x, item.rect.top + 1, x + 1, item.rect.bottom - 1}); };
    LONG x = item.rect.left;
    while (x < item.rect.right && !drawn(x)) ++x;  // up to the icon
    while (x < item.rect.right && drawn(x)) ++x;   // over it
    const LONG iconEnd = x;
    while (x < item.rect.right && !drawn(x)) ++x;  // up to the text
    return x < item.rect.right ? static_cast<int>(x - iconEnd) : -1;
}

// The text of every item keeps clear of its icon.
TEST_F(StartMenuTest, EachItemsTextKeepsClearOfItsIcon) {
    OpenBar();
    MenuScript script({Keys({VK_ESCAPE})});
    ClickStart();
    script.Join();
    ASSERT_TRUE(script.complete);
    const ReadMenu& menu = script.menus[0];
    for (const ReadItem& item : menu.items) {
        if (item.separator) continue;
        EXPECT_GE(GapAfterIcon(menu, item), GetSystemMetrics(SM_CXSMICON) / 4) << item.text;
    }
}

// Only folders of one name merge: a shortcut of the same name in the user's
// and in all users' start folder is two items, each running its own.
TEST_F(StartMenuTest, AShortcutOfOneNameInBothStartFoldersShowsTwice) {
    Shortcut("CommonStart\\Notepad.lnk", "common-notepad");
    OpenBar();
    MenuScript script({Keys({VK_ESCAPE})});
    ClickStart();
    script.Join();
    ASSERT_TRUE(script.complete);
    std::vector<std::string> texts = script.menus[0].Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"Calculator", "Notepad", "Notepad", "-"}),
              std::vector<std::string>(texts.begin(), texts.begin() + 4));
    // Each of the two runs a shortcut of its own: after both, both ran.
    auto exists = [&](const char* mark) {
        return GetFileAttributesA(Mark(mark).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    for (int downs : {2, 3}) {
        std::vector<WPARAM> keys(downs, VK_DOWN);
        keys.push_back(VK_RETURN);
        MenuScript choose({Keys(keys)});
        ClickStart();
        choose.Join();
        ASSERT_TRUE(choose.complete);
        EXPECT_TRUE(WaitUntil([&] { return exists("notepad") || exists("common-notepad"); }, 30000));
    }
    EXPECT_TRUE(WaitUntil([&] { return exists("notepad") && exists("common-notepad"); }, 30000));
}

TEST_F(StartMenuTest, FromABarAtTheBottomTheMenuOpensAboveItAndEscapeClosesIt) {
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A position saved in the bottom half: the bar opens along the bottom.
    OpenBar(screen.bottom - 40);
    const RECT bar = Rect(stage.Bar());
    ASSERT_EQ(screen.bottom, bar.bottom);
    ASSERT_GT(bar.top, screen.bottom / 2);
    MenuScript script({Keys({VK_ESCAPE})});
    ClickStart();
    script.Join();
    ASSERT_TRUE(script.complete);
    ASSERT_EQ(1u, script.menus.size());
    const ReadMenu& menu = script.menus[0];
    EXPECT_EQ(bar.top, menu.rect.bottom);
    EXPECT_EQ(Rect(start).left, menu.rect.left);
    EXPECT_GT(menu.rect.bottom, menu.rect.top);
    EXPECT_GE(menu.rect.top, screen.top);
    EXPECT_GE(menu.rect.left, screen.left);
    EXPECT_LE(menu.rect.right, screen.right);
    // Every item shows, none under the bar.
    ASSERT_FALSE(menu.items.empty());
    for (const ReadItem& item : menu.items) {
        EXPECT_GE(item.rect.top, menu.rect.top) << item.text;
        EXPECT_LE(item.rect.bottom, bar.top) << item.text;
    }
    // Escape closed it: no menu window shows, and Ctrl+Esc opens it again in
    // the same place.
    PumpMessagesFor(200);
    EXPECT_FALSE(IsWindow(menu.window) && IsWindowVisible(menu.window));
    MenuScript again({Keys({VK_ESCAPE})});
    PressKeys({VK_CONTROL, VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return !again.menus.empty(); }, 5000))
        << "no menu for Ctrl+Esc after Escape";
    again.Join();
    ASSERT_TRUE(again.complete);
    EXPECT_EQ(menu.rect.bottom, again.menus[0].rect.bottom);
    EXPECT_EQ(menu.rect.left, again.menus[0].rect.left);
}

TEST_F(StartMenuTest, ProgramsMergesTheUsersAndAllUsersFoldersAndShowsEmptyFolders) {
    OpenBar();
    // Down to Programs and into it, into Accessories, back, down to Games
    // and into it; then close everything.
    MenuScript script({Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}), Keys({VK_RIGHT}),
                       Keys({VK_LEFT, VK_DOWN, VK_RIGHT}), Keys({VK_ESCAPE, VK_ESCAPE, VK_ESCAPE})});
    ClickStart();
    script.Join();
    ASSERT_TRUE(script.complete) << script.menus.size() << " menus showed";
    EXPECT_EQ((std::vector<std::string>{"Accessories", "Games", "Tools", "Zeta"}),
              script.menus[1].Texts());
    EXPECT_EQ((std::vector<std::string>{"Paint", "WordPad"}), script.menus[2].Texts());
    ASSERT_EQ(1u, script.menus[3].items.size());
    EXPECT_EQ("(Empty)", script.menus[3].items[0].text);
    EXPECT_TRUE(script.menus[3].items[0].grayed);
}

TEST_F(StartMenuTest, CtrlEscOpensTheMenuAndAFirstLetterRunsItsOnlyItem) {
    OpenBar();
    // Real keys: Ctrl+Esc, then "N" for the one item starting with N.
    MenuScript script({[](const ReadMenu&) { PressKeys({'N'}); }});
    PressKeys({VK_CONTROL, VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return !script.menus.empty(); }, 5000)) << "no menu for Ctrl+Esc";
    script.Join();
    EXPECT_TRUE(Ran("notepad"));
}

TEST_F(StartMenuTest, TheWindowsKeyAloneOpensTheMenuAsCtrlEscDoesAndAgainClosesIt) {
    OpenBar();
    // The key alone, pressed and released: the menu, then "N" runs its item.
    {
        MenuScript script({[](const ReadMenu&) { PressKeys({'N'}); }});
        PressKeys({VK_LWIN});
        EXPECT_TRUE(WaitUntil([&] { return !script.menus.empty(); }, 5000))
            << "no menu for the Windows key";
        script.Join();
        EXPECT_TRUE(Ran("notepad"));
    }
    // Pressed again while the menu is open, it closes it.
    {
        MenuScript script({[](const ReadMenu&) { PressKeys({VK_RWIN}); }});
        PressKeys({VK_LWIN});
        EXPECT_TRUE(WaitUntil([&] { return !script.menus.empty(); }, 5000));
        script.Join();
        EXPECT_TRUE(WaitUntil([] { return FindWindowA("#32768", nullptr) == nullptr ||
                                          !IsWindowVisible(FindWindowA("#32768", nullptr)); },
                              5000))
            << "the menu stayed open";
    }
}

TEST_F(StartMenuTest, TheWindowsKeyWithAnotherKeyOpensNoMenu) {
    OpenBar();
    // Win+G and Win+F are combinations (and no hotkeys of the shell's, as
    // Win+E is, which would open the file manager): no start menu.
    MenuScript watch({Keys({VK_ESCAPE})}, 1500);
    PressKeys({VK_LWIN, 'G'});
    PressKeys({VK_RWIN, 'F'});
    PumpMessagesFor(1000);
    watch.Join();
    EXPECT_TRUE(watch.menus.empty()) << "a combination opened the start menu";
}

TEST_F(StartMenuTest, APressOnTheButtonClosesTheMenuForGoodAndAnyLaterPressOpensIt) {
    OpenBar();
    {
        MenuScript script({[&](const ReadMenu&) { ClickStart(); }});
        ClickStart();
        script.Join();
        ASSERT_TRUE(script.complete);
    }
    // Had the closing press opened the menu again, this closes it.
    MenuScript watch({Keys({VK_ESCAPE})}, 1500);
    PumpMessagesFor(1000);
    watch.Join();
    EXPECT_TRUE(watch.menus.empty()) << "the press that closed the menu opened it again";

    // Closed by a key, the menu opens at the next press, however soon.
    {
        MenuScript script({Keys({VK_ESCAPE})});
        ClickStart();
        script.Join();
        ASSERT_TRUE(script.complete);
    }
    MenuScript again({Keys({VK_ESCAPE})});
    ClickStart();
    again.Join();
    EXPECT_TRUE(again.complete) << "a press right after Escape did nothing";
}

TEST_F(StartMenuTest, ARealClickOnAnItemRunsIt) {
    OpenBar();
    MenuScript script({ClickItem("Calculator")});
    ClickStart();
    script.Join();
    EXPECT_TRUE(Ran("calculator"));
}

// Every dialog of this process that shows, read and answered with answer
// from a thread of its own while the test's thread is held in it. The
// platform's Run dialog is one, though it is no message box.
class DialogAnswerer {
public:
    explicit DialogAnswerer(int answer) : answer_(answer), thread_([this] { Run(); }) {}
    ~DialogAnswerer() { Stop(); }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    std::vector<MessageBoxInfo> Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    void Run() {
        HWND last = nullptr;
        while (!stop_) {
            HWND dialog = FindTopLevelWindow([](HWND window, DWORD process, const std::string& name) {
                return name == "#32770" && process == GetCurrentProcessId() && IsWindowVisible(window);
            });
            if (dialog != nullptr && dialog != last) {
                // Laid out before it is read.
                Sleep(50);
                seen_.push_back(ReadMessageBox(dialog));
                last = dialog;
                PressMessageBoxButton(dialog, answer_);
            }
            Sleep(20);
        }
    }

    int answer_;
    std::atomic<bool> stop_{false};
    std::vector<MessageBoxInfo> seen_;
    std::thread thread_;
};

// The menu's last three items, each chosen by its letter, do what the
// desktop's own commands do: each shows one dialog of this process (the
// desktop's, as its window owns it), answered so that nothing more happens.
struct DesktopCommand {
    const char* letter;
    const char* caption;  // null: as the platform words it
    const char* text;     // null: as the platform words it
    int answer;
};

TEST_F(StartMenuTest, RunLogOffAndShutDownShowTheDesktopsDialogs) {
    OpenBar();
    const DesktopCommand commands[] = {
        // The platform's Run dialog.
        {"r", "Run", nullptr, IDCANCEL},
        // The desktop's own question.
        {"l", "Log Off Windows", "Are you sure you want to log off?", IDNO},
        // The platform's shut-down dialog, which asks first under Wine.
        {"u", nullptr, nullptr, IDNO},
    };
    for (const DesktopCommand& command : commands) {
        SCOPED_TRACE(testing::Message() << "the item of letter " << command.letter);
        DialogAnswerer answerer(command.answer);
        MenuScript script({Letters(command.letter)});
        ClickStart();
        script.Join();
        ASSERT_TRUE(script.complete);
        PumpMessagesFor(1000);
        std::vector<MessageBoxInfo> boxes = answerer.Stop();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(stage.Parent(), boxes[0].owner);
        if (command.caption != nullptr) {
            EXPECT_EQ(command.caption, boxes[0].caption);
        } else {
            EXPECT_NE("Log Off Windows", boxes[0].caption);
            EXPECT_NE("Run", boxes[0].caption);
        }
        if (command.text != nullptr) {
            EXPECT_EQ(command.text, boxes[0].text);
        } else if (command.caption == nullptr) {
            EXPECT_FALSE(boxes[0].text.empty());
        }
        // Answered, it is gone, and no one was logged off or shut down: the
        // shell runs on.
        EXPECT_FALSE(IsWindow(boxes[0].window) && IsWindowVisible(boxes[0].window));
        EXPECT_TRUE(IsWindow(stage.Parent()));
    }
}

TEST_F(StartMenuTest, QuickLaunchShowsOneButtonPerItemAndARealClickRunsIt) {
    OpenBar();
    std::vector<ChildWindow> buttons = ShownChildrenOf(quick->GetWindow(), kQuickClass);
    ASSERT_EQ((std::vector<std::string>{"Browser", "Mail"}), Texts(buttons));
    RECT bar = Rect(stage.Bar());
    for (const ChildWindow& button : buttons) {
        EXPECT_GE(button.rect.top, bar.top);
        EXPECT_LE(button.rect.bottom, bar.bottom);
    }
    // Its name is its tooltip.
    EXPECT_EQ("Mail", TooltipAt(CenterOf(buttons[1].rect)));
    Click(CenterOf(buttons[0].rect));
    EXPECT_TRUE(Ran("browser"));
}

TEST_F(StartMenuTest, QuickLaunchWithoutItemsTakesNoRoom) {
    values.Set("Quick Launch", "");
    OpenBar();
    SIZE size = {1, 1};
    EXPECT_EQ(S_OK, quick->GetSize(&size));
    EXPECT_EQ(0, size.cx);
    EXPECT_TRUE(ChildrenOf(quick->GetWindow(), kQuickClass).empty());
    RECT rect = Rect(quick->GetWindow());
    EXPECT_EQ(0, rect.right - rect.left);
}


// An item that cannot start tells the user which one and why, from the
// start menu and from quick launch alike, in a box in front of the bar.
TEST_F(StartMenuTest, AnItemThatCannotStartTellsTheUserWhichAndWhy) {
    ASSERT_TRUE(MakeShortcut(root / "Start\\Broken.lnk", root / "gone\\missing.exe"));
    ASSERT_TRUE(MakeShortcut(root / "Quick\\Stale.lnk", root / "gone\\missing.exe"));
    OpenBar();
    {
        DialogAnswerer answerer(IDOK);
        MenuScript script({Letters("b")});
        ClickStart();
        script.Join();
        ASSERT_TRUE(script.complete);
        PumpMessagesFor(1000);
        std::vector<MessageBoxInfo> boxes = answerer.Stop();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Corvane", boxes[0].caption);
        EXPECT_EQ(0u, boxes[0].text.find("\"Broken\" could not be started.")) << boxes[0].text;
        EXPECT_GT(boxes[0].text.size(), strlen("\"Broken\" could not be started.") + 4) << "no reason";
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[0].Flags());
        EXPECT_EQ(stage.Bar(), boxes[0].owner);
    }
    std::vector<ChildWindow> buttons = ShownChildrenOf(quick->GetWindow(), kQuickClass);
    ASSERT_EQ((std::vector<std::string>{"Browser", "Mail", "Stale"}), Texts(buttons));
    {
        DialogAnswerer answerer(IDOK);
        Click(CenterOf(buttons[2].rect));
        PumpMessagesFor(1000);
        std::vector<MessageBoxInfo> boxes = answerer.Stop();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].text.find("\"Stale\" could not be started.")) << boxes[0].text;
    }
    // What starts shows no box.
    {
        DialogAnswerer answerer(IDOK);
        Click(CenterOf(buttons[1].rect));
        EXPECT_TRUE(Ran("mail"));
        PumpMessagesFor(500);
        EXPECT_TRUE(answerer.Stop().empty());
    }
}

// A press on a quick-launch button dragged off it before the release runs
// nothing, as with any push button.
TEST_F(StartMenuTest, APressOnAQuickLaunchButtonDraggedOffItRunsNothing) {
    OpenBar();
    std::vector<ChildWindow> buttons = ShownChildrenOf(quick->GetWindow(), kQuickClass);
    ASSERT_EQ(2u, buttons.size());
    POINT on = CenterOf(buttons[0].rect);
    POINT off = {on.x, Rect(stage.Bar()).bottom + 120};
    ASSERT_EQ(3u, SendMouse({MouseMoveInput(on, MOUSEEVENTF_LEFTDOWN), MouseMoveInput(off),
                             MouseButtonInput(MOUSEEVENTF_LEFTUP)}));
    // The mark program would have left its mark within this time.
    PumpMessagesFor(2500);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Mark("browser").c_str()))
        << "the dragged-off press ran it";
    // The same press released on the button runs it.
    Click(on);
    EXPECT_TRUE(Ran("browser"));
}


// A first letter opens the one submenu it names, and opens it again after
// Escape closed it, with 8 to 15 entries in it (folders among them).
TEST_F(StartMenuTest, AFirstLetterReopensASubmenuOfEightToFifteenEntries) {
    for (const char* name : {"Atlas", "Binder", "Compass", "Drafts", "Editor", "Forms"})
        Shortcut(std::string("Programs\\") + name + ".lnk", name);
    OpenBar();
    // The letter goes to the start menu's own window once the submenu's is gone.
    HWND top = nullptr;
    auto p = [&top](const ReadMenu& menu) {
        top = menu.window;
        PostMessageA(menu.window, WM_CHAR, 'p', 0);
    };
    auto escapeThenP = [&top](const ReadMenu& menu) {
        PostMessageA(menu.window, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(menu.window, WM_KEYUP, VK_ESCAPE, 0xC0000000);
        WaitUntil([&] { return !IsWindowVisible(menu.window); }, 3000);
        PostMessageA(top, WM_CHAR, 'p', 0);
    };
    MenuScript script({p, escapeThenP, Letters("g"), Keys({VK_ESCAPE, VK_ESCAPE, VK_ESCAPE})});
    ClickStart();
    script.Join();
    ASSERT_TRUE(script.complete) << script.menus.size() << " menus showed";
    std::vector<std::string> programs = script.menus[1].Texts();
    EXPECT_GE(programs.size(), 8u);
    EXPECT_LE(programs.size(), 15u);
    EXPECT_EQ(programs, script.menus[2].Texts()) << "reopened with other entries";
    EXPECT_EQ((std::vector<std::string>{"(Empty)"}), script.menus[3].Texts()) << "Games";
}

}  // namespace
