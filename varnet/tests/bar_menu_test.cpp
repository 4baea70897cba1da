// The bar's own menu, opened by a real right-click and read from its real
// window ("#32768"); each of its actions reaches corvane.exe's exports,
// which this program exports itself and records.
#include <atomic>
#include <thread>

#include "core/config_map.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "varnet/tests/bar_fixture.h"

namespace {

struct MenuItem {
    std::string text;
    bool grayed = false;
    bool separator = false;
    std::vector<MenuItem> items;  // a submenu's
};

std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MenuItem item;
        char text[256] = {};
        GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
        item.text = text;
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        item.grayed = (state & MF_GRAYED) != 0;
        item.separator = (state & MF_SEPARATOR) != 0;
        if (HMENU sub = GetSubMenu(menu, i)) item.items = ReadMenu(sub);
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> Texts(const std::vector<MenuItem>& items) {
    std::vector<std::string> texts;
    for (const MenuItem& item : items) texts.push_back(item.separator ? "-" : item.text);
    return texts;
}

HWND FindMenuWindow() {
    DWORD self = GetCurrentProcessId();
    return FindTopLevelWindow([self](HWND window, DWORD process, const std::string& className) {
        return process == self && className == "#32768" && IsWindowVisible(window);
    });
}

// On a thread of its own: waits for the menu, reads it, then presses keys.
class MenuDriver {
public:
    explicit MenuDriver(std::vector<WPARAM> keys) : keys_(std::move(keys)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~MenuDriver() {
        if (thread_.joinable()) thread_.join();
    }
    std::vector<MenuItem> Menu() {
        if (thread_.joinable()) thread_.join();
        return menu_;
    }
    bool Seen() {
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    void Run() {
        HWND window = nullptr;
        for (int i = 0; i < 500 && window == nullptr; ++i) {
            window = FindMenuWindow();
            if (window == nullptr) Sleep(10);
        }
        if (window == nullptr) return;
        seen_ = true;
        HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, 0x01E1 /* MN_GETHMENU */, 0, 0));
        menu_ = ReadMenu(menu);
        for (WPARAM key : keys_) {
            PostMessageA(window, WM_KEYDOWN, key, 0);
            PostMessageA(window, WM_KEYUP, key, 0xC0000000);
            Sleep(60);
        }
    }
    std::vector<WPARAM> keys_;
    std::vector<MenuItem> menu_;
    bool seen_ = false;
    std::thread thread_;
};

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
    MenuDriver driver({VK_ESCAPE});
    RightClickBar();
    std::vector<MenuItem> menu = driver.Menu();
    ASSERT_EQ((std::vector<std::string>{"&Add Plugin", "&Remove Plugin", "-", "New &Bar",
                                        "&Close Bar..."}),
              Texts(menu));
    for (const MenuItem& item : menu) {
        if (!item.separator) {
            EXPECT_FALSE(item.grayed) << item.text;
        }
    }
    // The plugin map's names, each ampersand shown as itself.
    EXPECT_EQ((std::vector<std::string>{"Clock", "Notes && more"}), Texts(menu[0].items));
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
        MenuDriver driver(c.keys);
        RightClickBar();
        ASSERT_TRUE(driver.Seen());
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
        MenuDriver driver({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
        RightClickBar();
        ASSERT_TRUE(driver.Seen());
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
        MenuDriver driver({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
        RightClickBar();
        ASSERT_TRUE(driver.Seen());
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
