// The bar's own menu, opened by a real right-click and read from its real
// window ("#32768"); each of its actions reaches corvane.exe's exports,
// which this program exports itself and records.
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
    ASSERT_EQ((std::vector<std::string>{"&Add Plugin", "&Remove Plugin", "-", "New &Bar",
                                        "&Close Bar...", "-", "A&uto-hide"}),
              Texts(menu));
    for (const MenuEntry& item : menu) {
        // Wine reports a separator as grayed as well.
        if ((item.state & MF_SEPARATOR) == 0) {
            EXPECT_FALSE(item.state & MF_GRAYED) << item.text;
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
        {"a new bar", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, "ShellOpenHost", nullptr, ""},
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

TEST_F(BarMenu, CloseAsksFirstAndClosesOnlyOnYes) {
    HWND window = host_->GetWindow();
    onCloseHost = [this](PluginHost* host) { Close(host); };
    {
        MessageBoxAnswerer answerer({IDNO});
        MenuDriver driver(Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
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
        MenuDriver driver(Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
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

TEST_F(BarMenu, ARightClickOnAPluginOpensNoBarMenu) {
    RECT inside = WindowRectOf(first_->window);
    ClickAt(POINT{inside.left + 5, inside.top + 5}, true);
    PumpMessagesFor(300);
    EXPECT_EQ(nullptr, FindMenuWindow());
    EXPECT_TRUE(ShellCalls().empty());
}

}  // namespace
