// The whole shell as a second process, with the real Varnet.dll and the
// example plugin: the configured bar along the top, what the manifest gives
// the process, the bar's menu acting through the shell's exports, and a
// drag to the bottom that the shell saves at its end.
#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "shell/configuration.h"
#include "desktop/desktop_commands.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "varnet/tests/bar_fixture.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kLabelClass[] = "CorvaneLabelPlugin";
const char kTeskBarOne[] = "Software\\Tesk\\Corvane\\Services\\Plugins\\TeskBar (1)";

std::vector<HWND> LabelsOf(HWND bar) {
    std::vector<HWND> labels;
    for (HWND child = FindWindowExA(bar, nullptr, kLabelClass, nullptr); child != nullptr;
         child = FindWindowExA(bar, child, kLabelClass, nullptr))
        labels.push_back(child);
    return labels;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// The path of the process's comctl32, the one its windows use.
std::string CommonControlsOf(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process);
    if (handle == nullptr) return "";
    HMODULE modules[512];
    DWORD needed = 0;
    std::string found;
    if (EnumProcessModules(handle, modules, sizeof(modules), &needed)) {
        for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
            char name[MAX_PATH] = {};
            GetModuleFileNameExA(handle, modules[i], name, sizeof(name));
            CharLowerA(name);
            if (strstr(name, "comctl32.dll") != nullptr) found = name;
        }
    }
    CloseHandle(handle);
    return found;
}

// The DPI awareness a window was made with: 0 unaware, 1 system, 2 per monitor.
int AwarenessOf(HWND window) {
    typedef DPI_AWARENESS_CONTEXT(WINAPI * ContextOf)(HWND);
    typedef int(WINAPI * AwarenessFrom)(DPI_AWARENESS_CONTEXT);
    HMODULE user = GetModuleHandleA("user32.dll");
    ContextOf contextOf = reinterpret_cast<ContextOf>(
        reinterpret_cast<void*>(GetProcAddress(user, "GetWindowDpiAwarenessContext")));
    AwarenessFrom awarenessFrom = reinterpret_cast<AwarenessFrom>(
        reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
    if (contextOf == nullptr || awarenessFrom == nullptr) return -1;
    return awarenessFrom(contextOf(window));
}

// The menu another process opened, driven by posted keys as a user's would.
bool ChooseFromMenuOf(DWORD process, const std::vector<WPARAM>& keys) {
    HWND menu = nullptr;
    if (!WaitUntil([&] {
            std::vector<HWND> menus = WindowsOf(process, "#32768");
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

POINT OwnAreaOf(HWND bar) {
    RECT rect = WindowRectOf(bar);
    return POINT{rect.left + Scaled(4), rect.top + (rect.bottom - rect.top) / 2};
}

class ShellBar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_EQ(S_OK, DllRegisterServer());
        // The default bar, with the example plugin in place of the standard ones.
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDefaultHostPath));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, 1));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, 0));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, 0));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kDefaultHostPath, "0",
                                      "LabelPlugin.dll,0,Hello from C", false));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, "Greeting",
                                      "LabelPlugin.dll,0,Greetings", false));
        ASSERT_TRUE(savedWine_.Apply());
        ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            return (bar_ != nullptr && !LabelsOf(bar_).empty()) || shell_.Wait(0);
        })) << "the shell shows its bar";
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == "DesktopBackgroundClass";
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        if (!shell_.Wait(0)) EndShell();
    }
    void EndShell() {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
        DWORD exitCode = 1;
        EXPECT_TRUE(shell_.Wait(30000, &exitCode));
        EXPECT_EQ(0u, exitCode);
    }
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    // Unmanaged, no window that goes (the desktop window, a message box, a bar
    // that was active once) waits 2 s for a window manager.
    WineUnmanaged savedWine_{"corvane.exe"};
    ChildProcess shell_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
};

TEST_F(ShellBar, TheConfiguredBarRunsAlongTheTopAndComesBackWhereItWasDragged) {
    RECT screen = Screen();
    RECT rect = WindowRectOf(bar_);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(screen.right, rect.right);
    EXPECT_GE(rect.bottom, Scaled(24));
    std::vector<HWND> labels = LabelsOf(bar_);
    ASSERT_EQ(1u, labels.size());
    EXPECT_EQ("Hello from C", TextOf(labels[0]));
    EXPECT_TRUE(IsWindowVisible(labels[0]));

    // The manifest: version 6 of the common controls, per-monitor scaling.
    EXPECT_NE(std::string::npos, CommonControlsOf(shell_.Id()).find("common-controls_6595b64144ccf1df_6."));
    EXPECT_EQ(2, AwarenessOf(bar_));

    // The bar's menu adds the plugin map's entry through the shell.
    ClickAt(OwnAreaOf(bar_), true);
    ASSERT_TRUE(ChooseFromMenuOf(shell_.Id(), {VK_DOWN, VK_RIGHT, VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return LabelsOf(bar_).size() == 2; }, 5000));
    labels = LabelsOf(bar_);
    HWND greeting = TextOf(labels[0]) == "Greetings" ? labels[0] : labels[1];
    EXPECT_EQ("Greetings", TextOf(greeting));
    EXPECT_GT(WindowRectOf(greeting).left, WindowRectOf(labels[0] == greeting ? labels[1] : labels[0]).left);

    // Dragged to the bottom, the bar is saved there.
    LONG height = rect.bottom - rect.top;
    DragMouse(OwnAreaOf(bar_), POINT{400, screen.bottom - 30});
    ASSERT_TRUE(WaitUntil([&] { return WindowRectOf(bar_).bottom == screen.bottom; }, 5000));
    EndShell();
    DWORD top = 0, left = 1;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, &top));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, &left));
    EXPECT_EQ(static_cast<DWORD>(screen.bottom - height), top);
    EXPECT_EQ(0u, left);
    std::vector<std::string> plugins;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
        if (value.type == REG_SZ) plugins.push_back(value.name + "=" + value.data.c_str());
    EXPECT_EQ((std::vector<std::string>{"0=LabelPlugin.dll,0,Hello from C", "1=Greeting"}),
              plugins);
}

TEST_F(ShellBar, ANewBarFromTheMenuAndClosingItAfterAsking) {
    RECT first = WindowRectOf(bar_);
    ClickAt(OwnAreaOf(bar_), true);
    ASSERT_TRUE(ChooseFromMenuOf(shell_.Id(),
                                 {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
    HWND second = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND bar : WindowsOf(shell_.Id(), kBarClass))
            if (bar != bar_) second = bar;
        return second != nullptr;
    }, 5000));
    RECT rect = WindowRectOf(second);
    EXPECT_EQ(first.bottom, rect.top) << "an empty bar, below the first";
    EXPECT_TRUE(LabelsOf(second).empty());
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kTeskBarOne));

    MessageBoxAnswerer answerer({IDYES}, shell_.Id());
    ClickAt(OwnAreaOf(second), true);
    ASSERT_TRUE(ChooseFromMenuOf(
        shell_.Id(), {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(second); }, 5000));
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Close Bar", boxes[0].caption);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kTeskBarOne)) << "closed for good";
    RECT kept = WindowRectOf(bar_);
    EXPECT_TRUE(EqualRect(&first, &kept));
}

TEST_F(ShellBar, WinHOpensAnEmptyBarThatItsOwnMenuFills) {
    RECT first = WindowRectOf(bar_);
    ATOM newHost = GlobalFindAtomA(kDesktopHotkeys[1].atomName);
    ASSERT_NE(0, newHost);
    ASSERT_TRUE(PostMessageA(desktop_, WM_HOTKEY, newHost, MAKELPARAM(MOD_WIN, 'H')));
    HWND empty = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND bar : WindowsOf(shell_.Id(), kBarClass))
            if (bar != bar_) empty = bar;
        return empty != nullptr;
    }, 5000));
    EXPECT_TRUE(LabelsOf(empty).empty());
    RECT rect = WindowRectOf(empty);
    EXPECT_EQ(first.bottom, rect.top);
    EXPECT_GE(rect.bottom - rect.top, Scaled(24)) << "an empty bar is still there to be seen";

    ClickAt(OwnAreaOf(empty), true);
    ASSERT_TRUE(ChooseFromMenuOf(shell_.Id(), {VK_DOWN, VK_RIGHT, VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return LabelsOf(empty).size() == 1; }, 5000));
    EXPECT_EQ("Greetings", TextOf(LabelsOf(empty)[0]));

    // Saved at the top edge: the shell closes its bars one after another,
    // and this one has closed up to the edge by the time it is saved. It
    // opens at the top again, below the first, as bars open in key order.
    EndShell();
    DWORD top = 1000;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kTeskBarOne, kHostTopValue, &top));
    EXPECT_LT(top, static_cast<DWORD>(Screen().bottom / 2));
    std::vector<RegistryValue> values = ReadRegistryValues(HKEY_CURRENT_USER, kTeskBarOne);
    bool saved = false;
    for (const RegistryValue& value : values)
        if (value.name == "0" && std::string(value.data.c_str()) == "Greeting") saved = true;
    EXPECT_TRUE(saved) << "the bar keeps what its menu added";
}

}  // namespace
