// Plugins built outside the project with only the installed kit (the
// template, the example, a C++ plugin written the naive way), loaded by
// the real shell into its configured bar and read from this, a second
// process: what the screen shows after a relayout, a greedy plugin beside
// the task buttons, and the template's menu worked by real keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "kit/shell_api.h"
#include "shell/configuration.h"
#include "tests/support/child_process.h"
#include "tests/support/keys.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const bool unmanaged = SetWineUnmanaged("kit_outside_tests.exe");

const char kBarClass[] = "VarnetBar";
const char kNaiveClass[] = "NaiveTestPlugin";
const char kTemplateClass[] = "CorvaneTemplatePlugin";
const char kLabelClass[] = "CorvaneLabelPlugin";

// A library of the outside build, installed as a user installs a plugin:
// copied into the shell's folder (a folder of its own there), the only
// place besides the system folder the shell loads plugins from. Answers
// its full path there.
std::string OutsidePlugin(const char* file) {
    std::string built = CORVANE_KIT_OUTSIDE_DIR;
    if (!built.empty() && built[0] == '/') built = "Z:" + built;
    built += "/plugins/";
    built += file;
    for (char& c : built)
        if (c == '/') c = '\\';
    std::string folder = ProgramPath("outside");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string installed = folder + "\\" + file;
    CopyFileA(built.c_str(), installed.c_str(), FALSE);
    return installed;
}

// A text value of the real registry, without its terminator; "" when absent.
std::string ReadRegistryString(HKEY root, const std::string& path, const std::string& name) {
    for (const RegistryValue& value : ReadRegistryValues(root, path)) {
        if (value.name != name) continue;
        std::string text = value.data;
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    return "";
}

std::vector<HWND> ChildrenOf(HWND parent, const char* className) {
    std::vector<HWND> found;
    for (HWND child = FindWindowExA(parent, nullptr, className, nullptr); child != nullptr;
         child = FindWindowExA(parent, child, className, nullptr))
        found.push_back(child);
    return found;
}

RECT ScreenRectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                        SMTO_NORMAL, 5000, &copied);
    return text;
}

// The screen's pixels in rect, as the user sees them.
std::vector<DWORD> ScreenPixels(const RECT& rect) {
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<DWORD> pixels;
    if (width <= 0 || height <= 0) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        const DWORD* p = static_cast<const DWORD*>(bits);
        pixels.assign(p, p + width * height);
        for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

int Differences(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
}

// corvane.exe's file version as major.minor.build.
std::string ProgramVersion() {
    std::string path = ProgramPath("corvane.exe");
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return "";
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr)
        return "";
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

class OutsidePlugins : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unmanaged);
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_EQ(S_OK, DllRegisterServer());
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDefaultHostPath));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, 1));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, 0));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, 0));
        ASSERT_TRUE(savedWine_.Apply());
    }
    void TearDown() override {
        for (HWND window : tasks_) DestroyWindow(window);
        EndShell();
    }
    // Ends the shell as the user does, so that it saves its bars.
    void EndShell() {
        if (shell_.Id() != 0 && !shell_.Wait(0)) {
            HWND desktop = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& name) {
                return owner == shell_.Id() && name == "DesktopBackgroundClass";
            });
            DWORD_PTR answer = 0;
            if (desktop != nullptr)
                SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(30000)) shell_.Kill();
        }
    }
    // The bar's own menu, opened at its gripper and worked by posted keys.
    bool ChooseFromBarMenu(const std::vector<WPARAM>& keys) {
        RECT bar = ScreenRectOf(bar_);
        PostMessageA(bar_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar_),
                     MAKELPARAM(bar.left + 2, bar.bottom));
        HWND menu = nullptr;
        if (!WaitUntil([&] {
                std::vector<HWND> menus = WindowsOf(shell_.Id(), "#32768");
                menu = menus.empty() ? nullptr : menus[0];
                return menu != nullptr;
            }, 5000))
            return false;
        for (WPARAM key : keys) {
            PostMessageA(menu, WM_KEYDOWN, key, 0);
            PostMessageA(menu, WM_KEYUP, key, 0xC0000000);
            PumpMessagesFor(60);
        }
        return true;
    }
    // The bar's plugins, "0", "1", ... in order.
    void Configure(const std::vector<std::string>& plugins) {
        for (size_t i = 0; i < plugins.size(); ++i)
            ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kDefaultHostPath,
                                          std::to_string(i).c_str(), plugins[i].c_str(), false));
    }
    // Starts the shell and waits for its bar with count windows of className.
    void StartShell(const char* className, size_t count) {
        ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            return (bar_ != nullptr && ChildrenOf(bar_, className).size() == count) ||
                   shell_.Wait(0);
        })) << "the shell shows its bar with the outside plugins";
        ASSERT_FALSE(shell_.Wait(0));
    }
    // Waits until the bar and its plugins have nothing left to paint, then
    // reads the bar from the screen.
    std::vector<DWORD> SettledBar() {
        auto painted = [&] {
            if (GetUpdateRect(bar_, nullptr, FALSE)) return false;
            for (HWND child = GetWindow(bar_, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT))
                if (GetUpdateRect(child, nullptr, FALSE)) return false;
            DWORD_PTR answer = 0;
            return SendMessageTimeoutA(bar_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
        };
        std::vector<DWORD> last;
        // The same picture twice in a row, with nothing left to paint.
        WaitUntil([&] {
            if (!painted()) return false;
            std::vector<DWORD> now = ScreenPixels(ScreenRectOf(bar_));
            bool same = !now.empty() && now == last;
            last = now;
            return same;
        }, 10000);
        return last;
    }
    // What the screen shows now, against the bar drawn afresh whole.
    int StalePixels() {
        std::vector<DWORD> shown = SettledBar();
        RedrawWindow(bar_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        std::vector<DWORD> fresh = SettledBar();
        EXPECT_FALSE(fresh.empty());
        return Differences(shown, fresh);
    }
    HWND OpenTask(const char* title) {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        cls.lpszClassName = "KitOutsideTask";
        RegisterClassA(&cls);
        HWND window = CreateWindowExA(0, "KitOutsideTask", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      100, 200, 300, 200, nullptr, nullptr, cls.hInstance, nullptr);
        if (window != nullptr) tasks_.push_back(window);
        return window;
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    WineUnmanaged savedWine_{"corvane.exe"};
    ChildProcess shell_;
    HWND bar_ = nullptr;
    std::vector<HWND> tasks_;
};

// Three labels that move themselves with MoveWindow(..., TRUE), the first
// given a longer text and then taken out: each time, what the screen shows
// is what the bar and its plugins draw afresh.
TEST_F(OutsidePlugins, NoStalePixelsAfterARelayoutOrARemoval) {
    std::string naive = OutsidePlugin("NaivePlugin.dll");
    Configure({naive + ",0,Alpha", naive + ",0,Bravo Bravo", naive + ",0,C",
               OutsidePlugin("TemplatePlugin.dll") + ",0,Template here",
               OutsidePlugin("LabelPlugin.dll") + ",0,Label here"});
    StartShell(kNaiveClass, 3);
    ASSERT_EQ(1u, ChildrenOf(bar_, kTemplateClass).size());
    ASSERT_EQ(1u, ChildrenOf(bar_, kLabelClass).size());
    std::vector<HWND> labels = ChildrenOf(bar_, kNaiveClass);
    std::vector<HWND> ordered = labels;
    for (HWND label : labels) {
        std::string text = TextOf(label);
        if (text == "Alpha") ordered[0] = label;
        if (text == "Bravo Bravo") ordered[1] = label;
        if (text == "C") ordered[2] = label;
    }
    EXPECT_EQ(0, StalePixels()) << "as first shown";

    RECT third = ScreenRectOf(ordered[2]);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(ordered[0], WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>("Alpha, a much longer text than before"),
                        SMTO_NORMAL, 5000, &answer);
    ASSERT_TRUE(WaitUntil([&] { return ScreenRectOf(ordered[2]).left > third.left; }, 5000));
    EXPECT_EQ(0, StalePixels()) << "after the first label grew";

    // Remove Plugin, the first of them, from the bar's own menu.
    third = ScreenRectOf(ordered[2]);
    RECT bar = ScreenRectOf(bar_);
    PostMessageA(bar_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar_),
                 MAKELPARAM(bar.left + 2, bar.bottom));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> menus = WindowsOf(shell_.Id(), "#32768");
        menu = menus.empty() ? nullptr : menus[0];
        return menu != nullptr;
    }, 5000));
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) {
        PostMessageA(menu, WM_KEYDOWN, key, 0);
        PostMessageA(menu, WM_KEYUP, key, 0xC0000000);
        PumpMessagesFor(60);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(ordered[0]); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return ScreenRectOf(ordered[2]).left < third.left; }, 5000));
    EXPECT_EQ(0, StalePixels()) << "after the first label went";
}

// A plugin that asks for nearly all the room, before the task buttons and
// the template: the task buttons keep room enough to show, and the plugin
// after them is on the bar.
TEST_F(OutsidePlugins, AGreedyPluginLeavesTheTaskButtonsAndThoseAfterThemTheirRoom) {
    for (const char* title : {"First task", "Second task", "Third task"}) ASSERT_NE(nullptr, OpenTask(title));
    Configure({OutsidePlugin("NaivePlugin.dll") + ",0,greedy", "Moskin.dll,2",
               OutsidePlugin("TemplatePlugin.dll") + ",0,After"});
    StartShell(kTemplateClass, 1);
    HWND greedy = ChildrenOf(bar_, kNaiveClass).at(0);
    HWND after = ChildrenOf(bar_, kTemplateClass).at(0);
    HWND band = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> bands = ChildrenOf(bar_, "MoskinTaskBand");
        band = bands.empty() ? nullptr : bands[0];
        return band != nullptr;
    }));
    // Some button of the task band shows: a task's, or the overflow button.
    auto shownButtons = [&] {
        std::vector<HWND> shown;
        for (HWND button : ChildrenOf(band, "MoskinTaskButton")) {
            RECT rect = ScreenRectOf(button);
            if (IsWindowVisible(button) && rect.right > rect.left) shown.push_back(button);
        }
        return shown;
    };
    ASSERT_TRUE(WaitUntil([&] { return !shownButtons().empty(); }, 10000))
        << "the task buttons still show";
    RECT barRect = ScreenRectOf(bar_), greedyRect = ScreenRectOf(greedy),
         bandRect = ScreenRectOf(band), afterRect = ScreenRectOf(after);
    LONG barWidth = barRect.right - barRect.left;
    EXPECT_LE(greedyRect.right - greedyRect.left, barWidth / 2);
    EXPECT_GT(bandRect.right - bandRect.left, 0);
    for (HWND button : shownButtons()) {
        RECT rect = ScreenRectOf(button);
        EXPECT_GE(rect.left, bandRect.left);
        EXPECT_LE(rect.right, barRect.right);
    }
    EXPECT_GT(afterRect.right - afterRect.left, 0);
    EXPECT_LE(afterRect.right, barRect.right);
    EXPECT_GE(afterRect.left, bandRect.right);
    EXPECT_EQ("After", TextOf(after));
}

// The template's right-click menu through ShellTrackMenu: real keys reach
// it although the bar takes no activation (Escape closes it), and its
// first item shows the shell's version and the contract's revision.
TEST_F(OutsidePlugins, TheTemplatesMenuTakesRealKeysAndShowsTheVersion) {
    HWND front = OpenTask("In front");
    ASSERT_NE(nullptr, front);
    SetForegroundWindow(front);
    Configure({OutsidePlugin("TemplatePlugin.dll") + ",0,Template"});
    StartShell(kTemplateClass, 1);
    HWND plugin = ChildrenOf(bar_, kTemplateClass).at(0);
    auto openMenu = [&]() -> HWND {
        RECT rect = ScreenRectOf(plugin);
        POINT at = {rect.left + 4, rect.top + (rect.bottom - rect.top) / 2};
        SendMouse({MouseMoveInput(at, MOUSEEVENTF_RIGHTDOWN), MouseMoveInput(at, MOUSEEVENTF_RIGHTUP)});
        HWND menu = nullptr;
        WaitUntil([&] {
            std::vector<HWND> menus = WindowsOf(shell_.Id(), "#32768");
            menu = menus.empty() ? nullptr : menus[0];
            return menu != nullptr;
        }, 5000);
        return menu;
    };
    HWND menu = openMenu();
    ASSERT_NE(nullptr, menu) << "a right-click on the plugin opens its menu";
    EXPECT_EQ(2u, PressKeys({VK_ESCAPE}));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(menu) || !IsWindow(menu); }, 5000))
        << "Escape closed the menu";

    menu = openMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(2u, PressKeys({VK_DOWN}));
    PumpMessagesFor(100);
    EXPECT_EQ(2u, PressKeys({VK_RETURN}));
    // The version is the program's own (its version resource), the revision
    // this kit's.
    std::string expected = "Corvane " + ProgramVersion() + " r" +
                           std::to_string(CORVANE_CONTRACT_REVISION);
    EXPECT_EQ("Corvane 1.0.394 r3", expected);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(plugin) == expected; }, 5000)) << TextOf(plugin);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front; }, 5000))
        << "the window in front before the menu has the front back";
}

// Two templates in one bar, each given a text of its own: each keeps it in
// its own key below the bar's, and after a restart each has its own again;
// the one removed takes its key with it.
TEST_F(OutsidePlugins, TwoInstancesKeepTwoSettingsAcrossARestart) {
    std::string template_ = OutsidePlugin("TemplatePlugin.dll");
    Configure({template_ + ",0,One", template_ + ",0,Two"});
    StartShell(kTemplateClass, 2);
    auto texts = [&] {
        std::vector<std::string> found;
        std::vector<HWND> plugins = ChildrenOf(bar_, kTemplateClass);
        std::sort(plugins.begin(), plugins.end(), [](HWND a, HWND b) {
            return ScreenRectOf(a).left < ScreenRectOf(b).left;
        });
        for (HWND plugin : plugins) found.push_back(TextOf(plugin));
        return found;
    };
    ASSERT_EQ((std::vector<std::string>{"One", "Two"}), texts());
    std::vector<HWND> plugins = ChildrenOf(bar_, kTemplateClass);
    for (HWND plugin : plugins) {
        const char* text = TextOf(plugin) == "One" ? "First setting" : "Second setting";
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(plugin, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                            5000, &answer);
    }
    ASSERT_EQ((std::vector<std::string>{"First setting", "Second setting"}), texts());
    // Two keys, one each, below the bar's.
    const std::string first = std::string(kDefaultHostPath) + "\\Plugin 1";
    const std::string second = std::string(kDefaultHostPath) + "\\Plugin 2";
    EXPECT_EQ("First setting", ReadRegistryString(HKEY_CURRENT_USER, first, "Text"));
    EXPECT_EQ("Second setting", ReadRegistryString(HKEY_CURRENT_USER, second, "Text"));

    EndShell();
    StartShell(kTemplateClass, 2);
    EXPECT_TRUE(WaitUntil([&] {
        return texts() == std::vector<std::string>{"First setting", "Second setting"};
    }, 5000)) << "each came back with its own text";

    // The second one removed through its own menu: its key goes with it.
    std::vector<HWND> now = ChildrenOf(bar_, kTemplateClass);
    HWND last = now[0];
    for (HWND plugin : now)
        if (ScreenRectOf(plugin).left > ScreenRectOf(last).left) last = plugin;
    RECT rect = ScreenRectOf(last);
    POINT at = {rect.left + 4, rect.top + (rect.bottom - rect.top) / 2};
    SendMouse({MouseMoveInput(at, MOUSEEVENTF_RIGHTDOWN), MouseMoveInput(at, MOUSEEVENTF_RIGHTUP)});
    ASSERT_TRUE(WaitUntil([&] { return !WindowsOf(shell_.Id(), "#32768").empty(); }, 5000));
    // Keys go to the program in front: they are pressed once the shell has
    // the front for its menu (the platform hands it over a little later).
    ASSERT_TRUE(WaitUntil([&] {
        DWORD front = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &front);
        return front == shell_.Id();
    }, 5000)) << "the menu's shell is not in front";
    PumpMessagesFor(100);
    PressKeys({VK_DOWN});
    PumpMessagesFor(100);
    PressKeys({VK_DOWN});
    PumpMessagesFor(100);
    PressKeys({VK_RETURN});
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(last); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return !RegistryKeyExists(HKEY_CURRENT_USER, second); }, 5000));
    EXPECT_EQ("First setting", ReadRegistryString(HKEY_CURRENT_USER, first, "Text"));
}

// A plugin that follows the tasks with NotificationEntry through both of
// the task list's messages: additions, a new title and a removal all reach
// it read in their own shapes, and the shell lives on.
TEST_F(OutsidePlugins, NotificationEntryReadsBothTaskMessages) {
    Configure({OutsidePlugin("WindowMenu.dll")});
    StartShell("KitWindowMenu", 1);
    HWND menu = ChildrenOf(bar_, "KitWindowMenu").at(0);
    auto has = [&](const char* title) {
        return TextOf(menu).find(std::string(title) + "\n") != std::string::npos;
    };
    HWND alpha = OpenTask("Alpha task");
    HWND beta = OpenTask("Beta task");
    ASSERT_NE(nullptr, alpha);
    ASSERT_NE(nullptr, beta);
    EXPECT_TRUE(WaitUntil([&] { return has("Alpha task") && has("Beta task"); }, 10000))
        << TextOf(menu);
    SetWindowTextA(alpha, "Alpha renamed");
    EXPECT_TRUE(WaitUntil([&] { return has("Alpha renamed") && !has("Alpha task"); }, 10000))
        << TextOf(menu);
    DestroyWindow(beta);
    tasks_.erase(std::find(tasks_.begin(), tasks_.end(), beta));
    EXPECT_TRUE(WaitUntil([&] { return !has("Beta task"); }, 10000)) << TextOf(menu);
    EXPECT_FALSE(shell_.Wait(0)) << "the shell is still there";
}

// The cycle of developing a plugin: removed from the bar, its file replaced
// by a new build, and added again, by its title, from Add Plugin, although
// the plugin map names its library.
TEST_F(OutsidePlugins, RemoveReplaceAndAddAgain) {
    std::string installed = OutsidePlugin("TemplatePlugin.dll");
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, "In development",
                                  (installed + ",0").c_str(), false));
    Configure({"In development"});
    StartShell(kTemplateClass, 1);
    HWND plugin = ChildrenOf(bar_, kTemplateClass).at(0);
    // Remove Plugin, its only plugin.
    ASSERT_TRUE(ChooseFromBarMenu({VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(plugin); }, 5000));
    // The new build over the old file, once the shell has let go of it.
    std::string built = OutsidePlugin("NaivePlugin.dll");
    EXPECT_TRUE(WaitUntil([&] { return CopyFileA(built.c_str(), installed.c_str(), FALSE) != 0; },
                          10000))
        << "the removed plugin's library can be replaced (error " << GetLastError() << ")";
    // Add Plugin: the map's name, then the mapped library's plugin by its title.
    ASSERT_TRUE(ChooseFromBarMenu({VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(WaitUntil([&] { return ChildrenOf(bar_, kNaiveClass).size() == 1; }, 10000))
        << "the new build is on the bar, added by its title";
    EXPECT_EQ(0u, ChildrenOf(bar_, kTemplateClass).size());
}

// Task buttons that shrink as more tasks come are drawn afresh: no title
// is left cut where the button's old, wider picture was.
TEST_F(OutsidePlugins, TaskButtonsThatShrinkOrMoveAreDrawnAfresh) {
    for (const char* title : {"Document one", "Document two"}) ASSERT_NE(nullptr, OpenTask(title));
    Configure({"Moskin.dll,2"});
    StartShell("MoskinTaskBand", 1);
    HWND band = ChildrenOf(bar_, "MoskinTaskBand").at(0);
    auto visibleButtons = [&] {
        size_t count = 0;
        for (HWND button : ChildrenOf(band, "MoskinTaskButton"))
            if (IsWindowVisible(button)) ++count;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return visibleButtons() >= 2; }, 10000));
    EXPECT_EQ(0, StalePixels()) << "two tasks";
    for (int i = 0; i < 10; ++i) {
        std::string title = "Untitled window " + std::to_string(i);
        ASSERT_NE(nullptr, OpenTask(title.c_str()));
    }
    ASSERT_TRUE(WaitUntil([&] { return ChildrenOf(band, "MoskinTaskButton").size() >= 12; }, 10000));
    EXPECT_EQ(0, StalePixels()) << "twelve tasks";
}

}  // namespace
