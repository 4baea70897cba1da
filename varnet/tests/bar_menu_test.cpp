// The bar's own menu, opened by a real right-click and read from its real
// window ("#32768"); each of its actions reaches corvane.exe's exports,
// which this program exports itself and records.
#include <algorithm>

#include "core/config_map.h"
#include "tests/support/menu_driver.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "varnet/tests/bar_fixture.h"

namespace {

std::vector<std::string> Texts(const std::vector<MenuEntry>& items) {
    std::vector<std::string> texts;
    for (const MenuEntry& item : items) texts.push_back(item.state & MF_SEPARATOR ? "-" : item.text);
    return texts;
}

std::vector<MenuKey> Keys(const std::vector<WPARAM>& keys) {
    std::vector<MenuKey> list;
    for (WPARAM key : keys) list.push_back(VirtualKey(key));
    return list;
}

HWND FindMenuWindow() {
    DWORD self = GetCurrentProcessId();
    return FindTopLevelWindow([self](HWND window, DWORD process, const std::string& className) {
        return process == self && className == "#32768" && IsWindowVisible(window);
    });
}

class BarMenu : public BarTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kPluginMapPath));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, "Clock",
                                      "LabelPlugin.dll,0,Clock", false));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, "Notes & more",
                                      "LabelPlugin.dll,0,Notes"));
        first_ = Plugin(40, 20, "First");
        second_ = Plugin(40, 20, "Second");
        host_ = Open(0, 0, {first_, second_});
        ASSERT_NE(nullptr, host_);
        ShellCalls().clear();
    }
    // Right-clicks the bar's own area while driver works the menu.
    void RightClickBar() {
        RECT rect = WindowRectOf(host_->GetWindow());
        ClickAt(POINT{rect.left + Scaled(4), rect.top + 10}, true);
        PumpMessagesFor(100);
    }
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kPluginMapPath};
    TestPlugin* first_ = nullptr;
    TestPlugin* second_ = nullptr;
    PluginHost* host_ = nullptr;
};

TEST_F(BarMenu, ARightClickOnTheBarOffersAddRemoveNewAndClose) {
    HWND front = OpenFrontWindow();
    MenuDriver driver(Keys({VK_ESCAPE}));
    RightClickBar();
    ASSERT_TRUE(driver.Finish());
    std::vector<MenuEntry> menu = driver.Items();
    ASSERT_EQ((std::vector<std::string>{"&Add Plugin", "&Remove Plugin", "Move Plugin &Left",
                                        "Move Plugin Ri&ght", "Bring Plugin &Here", "-",
                                        "New &Bar", "&Close Bar...", "-", "A&uto-hide"}),
              Texts(menu));
    for (const MenuEntry& item : menu) {
        // Wine reports a separator as grayed as well. Moving plugins needs
        // ShellMovePlugin, which this program, a shell of the first
        // revision, does not export.
        const bool moves = item.text.find("Move") != std::string::npos ||
                           item.text.find("Bring") != std::string::npos;
        if ((item.state & MF_SEPARATOR) == 0) {
            EXPECT_EQ(moves, (item.state & MF_GRAYED) != 0) << item.text;
        }
    }
    // The plugin map's names, each ampersand shown as itself; then, when the
    // standard library lies beside, a separator and its plugins' titles.
    std::vector<std::string> added = Texts(menu[0].items);
    ASSERT_GE(added.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{"Clock", "Notes && more"}),
              std::vector<std::string>(added.begin(), added.begin() + 2));
    if (added.size() > 2) {
        EXPECT_EQ("-", added[2]);
        for (size_t i = 3; i < added.size(); ++i) EXPECT_NE("", added[i]);
    }
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), Texts(menu[1].items));

    EXPECT_TRUE(ShellCalls().empty()) << "a menu closed without a choice does nothing";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front; }, 3000))
        << "the window that was in front gets the front back";
}

// Plugins of one title are told apart by their places among them, left to
// right, in every list of the bar's plugins; the others keep their titles.
TEST_F(BarMenu, InstancesOfOnePluginAreNamedApart) {
    TestPlugin* another = Plugin(40, 20, "First");
    Attach(host_, another);
    MenuDriver driver(Keys({VK_ESCAPE}));
    RightClickBar();
    ASSERT_TRUE(driver.Finish());
    std::vector<MenuEntry> menu = driver.Items();
    ASSERT_GE(menu.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"First (1)", "Second", "First (2)"}), Texts(menu[1].items));
    EXPECT_EQ((std::vector<std::string>{"Second", "First (2)"}), Texts(menu[2].items));
    EXPECT_EQ((std::vector<std::string>{"First (1)", "Second"}), Texts(menu[3].items));
}

TEST_F(BarMenu, EachChoiceReachesTheShellsExports) {
    struct Case {
        const char* what;
        std::vector<WPARAM> keys;
        const char* function;
        void* object;  // null: checked below
        const char* name;
    } cases[] = {
        {"add the first", {VK_DOWN, VK_RIGHT, VK_RETURN}, "ShellLoadPlugin", host_, "Clock"},
        {"add the second", {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, "ShellLoadPlugin", host_,
         "Notes & more"},
        {"remove the second", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN},
         "ShellUnloadPlugin", static_cast<ShellPlugin*>(second_), ""},
        {"a new bar", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         "ShellOpenHost", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellCalls().clear();
        MenuDriver driver(Keys(c.keys));
        RightClickBar();
        ASSERT_TRUE(driver.Finish());
        ASSERT_TRUE(WaitUntil([] { return !ShellCalls().empty(); }, 3000));
        ASSERT_EQ(1u, ShellCalls().size());
        const ShellCall& call = ShellCalls()[0];
        EXPECT_EQ(c.function, call.function);
        if (c.object != nullptr) {
            EXPECT_EQ(c.object, call.object);
        } else {
            EXPECT_NE(nullptr, call.object) << "an address for the new bar";
        }
        EXPECT_EQ(c.name, call.name);
    }
}

// After the map's names come the plugins of the map's libraries, then of
// the libraries beside the program, by their titles: the example library
// (named by the map, and beside this program) is offered once, as "Label",
// and choosing it loads its reference.
TEST_F(BarMenu, AddPluginOffersEachLibrarysPluginsByTheirTitles) {
    MenuDriver driver(Keys({VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}));
    RightClickBar();
    ASSERT_TRUE(driver.Finish());
    std::vector<std::string> added = Texts(driver.Items()[0].items);
    ASSERT_GE(added.size(), 4u);
    EXPECT_EQ("-", added[2]);
    EXPECT_EQ("Label", added[3]);
    EXPECT_EQ(1, std::count(added.begin(), added.end(), std::string("Label")));
    // The standard plugins beside it, by their titles too.
    EXPECT_EQ(1, std::count(added.begin(), added.end(), std::string("Task Buttons")));
    ASSERT_TRUE(WaitUntil([] { return !ShellCalls().empty(); }, 3000));
    ASSERT_EQ(1u, ShellCalls().size());
    EXPECT_EQ("ShellLoadPlugin", ShellCalls()[0].function);
    EXPECT_EQ("LabelPlugin.dll,0", ShellCalls()[0].name);
}

TEST_F(BarMenu, CloseAsksFirstAndClosesOnlyOnYes) {
    HWND window = host_->GetWindow();
    onCloseHost = [this](PluginHost* host) { Close(host); };
    {
        MessageBoxAnswerer answerer({IDNO});
        MenuDriver driver(
            Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
        RightClickBar();
        ASSERT_TRUE(driver.Finish());
        std::vector<MessageBoxInfo> boxes = answerer.Stop();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Close Bar", boxes[0].caption);
        EXPECT_NE(std::string::npos, boxes[0].text.find("Close this bar?"));
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), boxes[0].Flags());
    }
    EXPECT_TRUE(ShellCalls().empty());
    EXPECT_TRUE(IsWindow(window));

    {
        MessageBoxAnswerer answerer({IDYES});
        MenuDriver driver(
            Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
        RightClickBar();
        ASSERT_TRUE(driver.Finish());
        ASSERT_TRUE(WaitUntil([] { return !ShellCalls().empty(); }, 3000));
        answerer.Stop();
    }
    ASSERT_EQ(1u, ShellCalls().size());
    EXPECT_EQ("ShellCloseHost", ShellCalls()[0].function);
    EXPECT_EQ(static_cast<void*>(host_), ShellCalls()[0].object);
    EXPECT_FALSE(IsWindow(window)) << "the shell closed the bar from inside its menu";
}

// A plugin that does not load is told, with the loader's reason; the bar
// stays as it was.
TEST_F(BarMenu, APluginThatDoesNotLoadIsToldInABox) {
    loadPluginAnswer = static_cast<HRESULT>(0x8007007E);
    MessageBoxAnswerer answerer({IDOK});
    MenuDriver driver(Keys({VK_DOWN, VK_RIGHT, VK_RETURN}));
    RightClickBar();
    ASSERT_TRUE(driver.Finish());
    ASSERT_TRUE(WaitUntil([] { return !ShellCalls().empty(); }, 3000));
    // The box was shown and answered inside the click's handling.
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Plugin Error", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.rfind("The plugin 'Clock' could not be loaded.\n", 0)) << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("(0x8007007E)")) << boxes[0].text;
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[0].Flags());
    EXPECT_EQ(host_->GetWindow(), boxes[0].owner);
}

TEST_F(BarMenu, ARightClickOnAPluginOpensNoBarMenu) {
    RECT inside = WindowRectOf(first_->window);
    ClickAt(POINT{inside.left + 5, inside.top + 5}, true);
    PumpMessagesFor(300);
    EXPECT_EQ(nullptr, FindMenuWindow());
    EXPECT_TRUE(ShellCalls().empty());
}

// A control inside a plugin's window passes its right-click up; the bar
// hands it to that plugin and opens no menu of its own.
TEST_F(BarMenu, ARightClickOnAControlInsideAPluginReachesThatPlugin) {
    RECT inside = ChildRectOf(second_->window);
    HWND control = CreateWindowExA(0, "BUTTON", "in", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 2, 2,
                                   inside.right - inside.left - 4, inside.bottom - inside.top - 4,
                                   second_->window, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, control);
    first_->heard.clear();
    second_->heard.clear();
    RECT screen = WindowRectOf(control);
    ClickAt(POINT{screen.left + 3, screen.top + 3}, true);
    auto contextMenus = [](const TestPlugin* plugin) {
        std::vector<TestPlugin::Heard> found;
        for (const TestPlugin::Heard& h : plugin->heard)
            if (h.message == WM_CONTEXTMENU) found.push_back(h);
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return !contextMenus(second_).empty(); }, 5000));
    std::vector<TestPlugin::Heard> heard = contextMenus(second_);
    ASSERT_EQ(1u, heard.size());
    // Each window that passes it on names itself (Wine's DefWindowProc).
    HWND from = reinterpret_cast<HWND>(heard[0].wParam);
    EXPECT_TRUE(from == control || from == second_->window);
    EXPECT_EQ(screen.left + 3, static_cast<short>(LOWORD(heard[0].lParam)));
    EXPECT_EQ(screen.top + 3, static_cast<short>(HIWORD(heard[0].lParam)));
    EXPECT_TRUE(contextMenus(first_).empty());
    PumpMessagesFor(200);
    EXPECT_EQ(nullptr, FindMenuWindow());
    EXPECT_TRUE(ShellCalls().empty());
    DestroyWindow(control);
}

// A new scale reaches every plugin with its dots per inch before the bar
// lays out again.
TEST_F(BarMenu, ADpiChangeIsToldToEveryPluginBeforeTheNextLayout) {
    first_->heard.clear();
    second_->heard.clear();
    int sizeCalls = first_->sizeCalls;
    RECT suggested = WindowRectOf(host_->GetWindow());
    SendMessageA(host_->GetWindow(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    for (TestPlugin* plugin : {first_, second_}) {
        SCOPED_TRACE(plugin->title);
        ASSERT_FALSE(plugin->heard.empty());
        EXPECT_EQ(static_cast<UINT>(PLUGIN_MSG_DPICHANGED), plugin->heard[0].message);
        EXPECT_EQ(144u, plugin->heard[0].wParam);
        EXPECT_EQ(0, plugin->heard[0].lParam);
    }
    EXPECT_GT(first_->sizeCalls, sizeCalls) << "laid out again";
}


// The menu opens at the click, away from the bar's edge: below the pointer
// on a bar at the top, above it on a bar at the bottom, its left side at
// the pointer either way.
TEST_F(BarMenu, TheMenuOpensAtTheClickPointOnATopAndOnABottomBar) {
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (bool bottom : {false, true}) {
        SCOPED_TRACE(bottom ? "a bar at the bottom" : "a bar at the top");
        PluginHost* host = host_;
        if (bottom) {
            host = Open(0, screenHeight - 1, {Plugin(40, 20, "Low")});
            ASSERT_NE(nullptr, host);
        }
        RECT bar = WindowRectOf(host->GetWindow());
        ASSERT_EQ(bottom, bar.bottom == screenHeight) << bar.top << ".." << bar.bottom;
        // The bar's own area after its plugins, where the whole menu fits.
        POINT at = {bar.left + Scaled(300), bar.top + (bar.bottom - bar.top) / 2};
        MenuDriver driver(Keys({VK_ESCAPE}));
        ClickAt(at, true);
        PumpMessagesFor(100);
        ASSERT_TRUE(driver.Finish());
        const RECT& menu = driver.Rect();
        EXPECT_EQ(at.x, menu.left) << "opened at " << menu.left << "," << menu.top;
        if (bottom)
            EXPECT_EQ(at.y, menu.bottom) << "opened at " << menu.left << "," << menu.top;
        else
            EXPECT_EQ(at.y, menu.top) << "opened at " << menu.left << "," << menu.top;
    }
}

}  // namespace
