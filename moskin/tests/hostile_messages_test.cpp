// The whole shell (corvane.exe from the build with the real Varnet.dll and
// Moskin.dll) against another program that posts and sends it junk: every
// window the shell and its libraries made gets the WM_USER and WM_APP ranges
// and every registered message of the session, with numbers that point
// nowhere. The shell must still run afterwards, and look and behave as it
// did before: the same windows, buttons, icons, bar and configuration.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "moskin/tests/stage.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kTaskBandClass[] = "MoskinTaskBand";
const char kTaskButtonClass[] = "MoskinTaskButton";
const char kTrayClass[] = "MoskinTray";
const char kTrayIconClass[] = "MoskinTrayIcon";
const char kDesktopClass[] = "DesktopBackgroundClass";
const char kStartClass[] = "MoskinStartButton";

struct Walk {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK TakeWindow(HWND window, LPARAM context) {
    Walk* walk = reinterpret_cast<Walk*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == walk->process) walk->found.push_back(window);
    return TRUE;
}

std::string ClassOf(HWND window) {
    char name[128] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// Every window of process: top-level, message-only and their children. Two
// windows of the platform's own are left out: the input method window it
// makes for every thread, and the window of the thread's COM apartment,
// which the platform's COM posts its own calls to, with pointers, from the
// process's other threads (a screen reader's calls into the buttons'
// accessible objects come that way); no filter can tell those posts from
// another program's.
std::vector<HWND> AllWindowsOf(DWORD process) {
    Walk walk{process, {}};
    EnumWindows(TakeWindow, reinterpret_cast<LPARAM>(&walk));
    for (HWND only = nullptr; (only = FindWindowExA(HWND_MESSAGE, only, nullptr, nullptr)) != nullptr;)
        TakeWindow(only, reinterpret_cast<LPARAM>(&walk));
    const size_t roots = walk.found.size();
    for (size_t i = 0; i < roots; ++i) {
        Walk children{process, {}};
        EnumChildWindows(walk.found[i], TakeWindow, reinterpret_cast<LPARAM>(&children));
        walk.found.insert(walk.found.end(), children.found.begin(), children.found.end());
    }
    std::vector<HWND> ours;
    for (HWND window : walk.found)
        if (ClassOf(window) != "IME" && ClassOf(window) != "OleMainThreadWndClass")
            ours.push_back(window);
    return ours;
}

// What another program sees of the shell: its windows by class (how many
// of each, and the texts of the buttons and icons), where the bar is, and
// the configuration.
struct Look {
    std::map<std::string, int> classes;
    std::vector<std::string> taskButtons;
    std::vector<std::string> trayIcons;
    RECT bar = {};
    bool barVisible = false;
    std::vector<std::string> configuration;

    std::string Describe() const {
        std::string text;
        for (const auto& entry : classes) text += entry.first + "x" + std::to_string(entry.second) + " ";
        text += "| tasks";
        for (const std::string& t : taskButtons) text += " [" + t + "]";
        text += " | tray";
        for (const std::string& t : trayIcons) text += " [" + t + "]";
        text += " | bar " + std::to_string(bar.left) + "," + std::to_string(bar.top) + "," +
                std::to_string(bar.right) + "," + std::to_string(bar.bottom) +
                (barVisible ? " shown" : " hidden") + " | keys";
        for (const std::string& c : configuration) text += " " + c;
        return text;
    }
};

void ReadKeys(const std::string& path, std::vector<std::string>* out) {
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, path)) {
        // Where the bar is comes from the bar's rectangle.
        if (value.name == kHostTopValue || value.name == kHostLeftValue) continue;
        out->push_back(path + ":" + value.name + "=" + std::string(value.data.c_str()));
    }
    for (const std::string& subkey : ReadRegistrySubkeys(HKEY_CURRENT_USER, path))
        ReadKeys(path + "\\" + subkey, out);
}

Look LookAt(DWORD process) {
    Look look;
    for (HWND window : AllWindowsOf(process)) {
        // Tooltips come and go as the pointer rests; menus of the shell's
        // own are counted as what they are.
        const std::string name = ClassOf(window);
        if (name == "tooltips_class32") continue;
        ++look.classes[name];
    }
    std::vector<HWND> bars = WindowsOf(process, kBarClass);
    if (bars.empty()) return look;
    HWND bar = bars[0];
    GetWindowRect(bar, &look.bar);
    look.barVisible = IsWindowVisible(bar) != FALSE;
    for (const ChildWindow& band : ChildrenOf(bar, kTaskBandClass))
        for (const ChildWindow& button : ShownChildrenOf(band.window, kTaskButtonClass))
            look.taskButtons.push_back(button.text);
    for (const ChildWindow& band : ChildrenOf(bar, kTrayClass))
        for (const ChildWindow& icon : ShownChildrenOf(band.window, kTrayIconClass))
            look.trayIcons.push_back(icon.text);
    ReadKeys(kConfigRootPath, &look.configuration);
    std::sort(look.configuration.begin(), look.configuration.end());
    return look;
}

bool SameLook(const Look& a, const Look& b) {
    return a.classes == b.classes && a.taskButtons == b.taskButtons && a.trayIcons == b.trayIcons &&
           EqualRect(&a.bar, &b.bar) && a.barVisible == b.barVisible &&
           a.configuration == b.configuration;
}

// The registered messages of the session: the platform keeps window
// messages and clipboard formats in one table, so each number that has a
// name there is one.
std::vector<UINT> RegisteredMessages() {
    std::vector<UINT> messages;
    for (UINT message = 0xC000; message <= 0xFFFF; ++message) {
        char name[256];
        if (GetClipboardFormatNameA(message, name, sizeof(name)) > 0) messages.push_back(message);
    }
    return messages;
}

// Posts, waiting while the shell's queue is full.
bool PostSurely(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (PostMessageA(window, message, wParam, lParam)) return true;
        if (!IsWindow(window)) return false;
        Sleep(5);
    }
    return false;
}

class HostileMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(savedShellWine_.Apply());
        ASSERT_TRUE(savedHelperWine_.Apply());
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            return (bar_ != nullptr && !ChildrenOf(bar_, kStartClass).empty() &&
                    !ChildrenOf(bar_, kTaskBandClass).empty() &&
                    !ChildrenOf(bar_, kTrayClass).empty()) ||
                   shell_.Wait(0);
        }, 30000)) << "the shell shows its bar";
        ASSERT_NE(nullptr, bar_);
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == kDesktopClass;
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        if (!shell_.Wait(0)) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(30000)) shell_.Kill();
        }
        if (windows_.Id() != 0) windows_.Exit();
        if (client_.Id() != 0) client_.Exit();
    }

    // A task button and a tray icon, so that the bands have entries that
    // junk could be taken for.
    void Populate() {
        ASSERT_TRUE(windows_.Start("task_windows.exe"));
        ParseWindow(windows_.Ask("open Alpha 120 200 300 200"));
        ASSERT_TRUE(client_.Start("tray_client.exe"));
        char owner[32] = "";
        ASSERT_EQ(1, sscanf(client_.Ask("windows").c_str(), "windows %31s", owner));
        ASSERT_EQ("answer 1", client_.Ask("send 1 " + std::to_string(NIM_ADD) + " " + owner +
                                          " 1 " + std::to_string(NIF_TIP | NIF_MESSAGE) +
                                          " 1031 0 Backup_finished"));
        ASSERT_TRUE(WaitUntil([&] {
            Look look = LookAt(shell_.Id());
            return look.taskButtons.size() == 1 && look.trayIcons.size() == 1;
        }, 10000)) << LookAt(shell_.Id()).Describe();
    }

    bool Answers() {
        DWORD_PTR answer = 0;
        return !shell_.Wait(0) &&
               SendMessageTimeoutA(desktop_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    WineUnmanaged savedShellWine_{"corvane.exe"};
    WineUnmanaged savedHelperWine_{"task_windows.exe"};
    ChildProcess shell_;
    Helper windows_;
    Helper client_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
};

// The numbers swept: the shell's own messages lie in these ranges.
std::vector<UINT> SweptMessages() {
    std::vector<UINT> messages;
    for (UINT message = WM_USER; message <= WM_USER + 0x200; ++message) messages.push_back(message);
    for (UINT message = WM_APP; message <= WM_APP + 0x800; ++message) messages.push_back(message);
    for (UINT message : RegisteredMessages()) messages.push_back(message);
    return messages;
}

TEST_F(HostileMessages, PostedJunkToEveryWindowLeavesTheShellRunningAndAsItWas) {
    Populate();
    PumpMessagesFor(500);
    const Look before = LookAt(shell_.Id());
    const std::vector<HWND> windows = AllWindowsOf(shell_.Id());
    const std::vector<UINT> messages = SweptMessages();
    int posted = 0;
    for (HWND window : windows) {
        const std::string name = ClassOf(window);
        for (UINT message : messages) {
            if (PostSurely(window, message, 0, 16)) ++posted;
            if (PostSurely(window, message, 1, 0x7FFF0000)) ++posted;
        }
        // The shell works through them before the next window's.
        ASSERT_TRUE(Answers()) << "after posts to a " << name << "; " << posted << " posted";
    }
    EXPECT_LT(0, posted);
    // Posted messages are taken in order: once this one is answered, every
    // post before it has been handled.
    PostMessageA(desktop_, WM_NULL, 0, 0);
    PumpMessagesFor(500);
    ASSERT_TRUE(Answers());
    const Look after = LookAt(shell_.Id());
    EXPECT_TRUE(SameLook(before, after)) << "before: " << before.Describe()
                                         << "\nafter:  " << after.Describe();
    // And it still ends as asked.
    ASSERT_TRUE(PostMessageA(desktop_, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

TEST_F(HostileMessages, SentJunkToEveryWindowLeavesTheShellRunningAndAsItWas) {
    Populate();
    PumpMessagesFor(500);
    const Look before = LookAt(shell_.Id());
    const std::vector<HWND> windows = AllWindowsOf(shell_.Id());
    std::vector<UINT> messages;
    for (UINT message = WM_USER; message <= WM_USER + 0x200; ++message) messages.push_back(message);
    for (UINT message = WM_APP; message <= WM_APP + 0x200; ++message) messages.push_back(message);
    for (UINT message : RegisteredMessages()) messages.push_back(message);
    int sent = 0;
    for (HWND window : windows) {
        const std::string name = ClassOf(window);
        for (UINT message : messages) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutA(window, message, 1, 16, SMTO_NORMAL, 2000, &answer)) ++sent;
            ASSERT_FALSE(shell_.Wait(0)) << "the shell ended at message 0x" << std::hex << message
                                         << " sent to a " << name;
        }
    }
    EXPECT_LT(0, sent);
    ASSERT_TRUE(Answers());
    PumpMessagesFor(500);
    const Look after = LookAt(shell_.Id());
    EXPECT_TRUE(SameLook(before, after)) << "before: " << before.Describe()
                                         << "\nafter:  " << after.Describe();
    ASSERT_TRUE(PostMessageA(desktop_, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

}  // namespace
