// Keys and clicks a Windows user reaches for every day, against the whole
// shell with its default bar in the session a user has (a Wine virtual
// desktop), pressed on the X server's own keyboard and mouse and judged from
// this second process: Win+1 ... Win+9, Win+E, Win+S, and a middle click or
// Shift+click on a task button.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

POINT CentreOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The characters a window of this process received.
std::string g_typed;

LRESULT CALLBACK TypedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) g_typed += static_cast<char>(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The lines of a file, empty when there is none.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    char data[4096];
    DWORD read = 0;
    ReadFile(file, data, sizeof(data) - 1, &read, nullptr);
    CloseHandle(file);
    std::string line;
    for (DWORD i = 0; i < read; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (data[i] != '\r') {
            line += data[i];
        }
    }
    return lines;
}

class DeskBarKeys : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
        starts_ = std::string(folder) + "corvane-task-windows-starts.txt";
        DeleteFileA(starts_.c_str());
        // The shell, and so what it starts, inherit it.
        SetEnvironmentVariableA("CORVANE_TASK_WINDOWS_STARTS", starts_.c_str());
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> bars = WindowsOf(shell_.Id(), "VarnetBar");
                bar_ = bars.empty() ? nullptr : bars[0];
                return bar_ != nullptr || shell_.Wait(0);
            },
            30000));
        ASSERT_NE(nullptr, bar_);
        const DWORD id = shell_.Id();
        desktop_ = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == "DesktopBackgroundClass";
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        XKeyUp("shift super");
        for (HWND window : opened_)
            if (IsWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
        DWORD_PTR answer = 0;
        if (desktop_ != nullptr)
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell_.Wait(30000)) shell_.Kill();
        if (programs_.Id() != 0) {
            programs_.Command("exit", 5000);
            if (!programs_.Wait(5000)) programs_.Kill();
        }
        // The instances the shell started, by the ids they wrote.
        for (const std::string& line : LinesOf(starts_)) {
            const DWORD id = strtoul(line.c_str(), nullptr, 10);
            if (id == 0 || id == programs_.Id()) continue;
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
                TerminateProcess(process, 0);
                WaitForSingleObject(process, 5000);
                CloseHandle(process);
            }
        }
        SetEnvironmentVariableA("CORVANE_TASK_WINDOWS_STARTS", nullptr);
        DeleteFileA(starts_.c_str());
        if (typing_ != nullptr) DestroyWindow(typing_);
    }
    HWND Open(const std::string& title, int x) {
        const std::string answer =
            programs_.Command("open " + title + " " + std::to_string(x) + " 200 220 160");
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(answer.c_str(), nullptr, 10)));
    }
    HWND Foreground() {
        const std::string answer = programs_.Command("foreground");
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(answer.c_str(), nullptr, 10)));
    }
    bool Iconic(HWND window) { return programs_.Command("iconic " + TextFor(window)) == "1"; }
    static std::string TextFor(HWND window) {
        return std::to_string(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    }
    // Three windows of the task program, with their buttons on the bar.
    void OpenThree() {
        ASSERT_TRUE(programs_.Start("task_windows.exe"));
        a_ = Open("Alpha", 60);
        b_ = Open("Bravo", 360);
        c_ = Open("Charlie", 660);
        ASSERT_TRUE(a_ && b_ && c_);
        ASSERT_TRUE(WaitUntil([&] { return Button("Charlie") != nullptr; }));
        ASSERT_TRUE(WaitUntil([&] { return Foreground() == c_; }));
    }
    HWND Button(const std::string& title) {
        for (HWND band = FindWindowExA(bar_, nullptr, "MoskinTaskBand", nullptr); band != nullptr;
             band = FindWindowExA(bar_, band, "MoskinTaskBand", nullptr)) {
            for (HWND button = FindWindowExA(band, nullptr, "MoskinTaskButton", nullptr);
                 button != nullptr;
                 button = FindWindowExA(band, button, "MoskinTaskButton", nullptr))
                if (IsWindowVisible(button) && TextOf(button) == title) return button;
        }
        return nullptr;
    }
    // A window of this process in front, taking the keys typed.
    void TypeIntoOwnWindow() {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = TypedProcedure;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "DeskBarKeysTyped";
        RegisterClassA(&cls);
        typing_ = CreateWindowExA(0, cls.lpszClassName, "typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  300, 300, 300, 200, nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(nullptr, typing_);
        SetForegroundWindow(typing_);
        SetFocus(typing_);
        g_typed.clear();
        ASSERT_TRUE(XKeys("x"));
        ASSERT_TRUE(WaitUntil([&] { return g_typed == "x"; }, 10000)) << "the window takes keys";
        g_typed.clear();
    }
    // A visible window of class found, of another process than the shell.
    static HWND Visible(const char* className) {
        return FindTopLevelWindow([className](HWND window, DWORD, const std::string& name) {
            return name == className && IsWindowVisible(window);
        });
    }

    std::string starts_;
    RegistrySnapshot config_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    ChildProcess programs_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
    HWND typing_ = nullptr;
    HWND a_ = nullptr, b_ = nullptr, c_ = nullptr;
    std::vector<HWND> opened_;
};

TEST_F(DeskBarKeys, WinDigitRaisesTheNthButtonsTaskOrMinimizesItWhenInFront) {
    OpenThree();
    ASSERT_TRUE(XKeys("super+1"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == a_; }, 10000)) << "Win+1: the first task";
    ASSERT_TRUE(XKeys("super+1"));
    EXPECT_TRUE(WaitUntil([&] { return Iconic(a_); }, 10000)) << "Win+1 again minimizes it";
    ASSERT_TRUE(XKeys("super+2"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == b_; }, 10000)) << "Win+2: the second";
    ASSERT_TRUE(XKeys("super+1"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == a_ && !Iconic(a_); }, 10000))
        << "a minimized task comes back";
    ASSERT_TRUE(XKeys("super+9"));  // no ninth button: nothing
    PumpMessagesFor(300);
    EXPECT_EQ(a_, Foreground());
}

TEST_F(DeskBarKeys, WinEOpensTheFileManagerAndTypesNothing) {
    TypeIntoOwnWindow();
    ASSERT_EQ(nullptr, Visible("ExplorerWClass"));
    ASSERT_TRUE(XKeys("super+e"));
    HWND browser = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (browser = Visible("ExplorerWClass")) != nullptr; }, 15000))
        << "Wine's file manager opens";
    if (browser != nullptr) opened_.push_back(browser);
    PumpMessagesFor(300);
    EXPECT_EQ("", g_typed) << "the program in front gets no letter";
}

TEST_F(DeskBarKeys, WinSOpensTheStartMenuAndTypesNothing) {
    TypeIntoOwnWindow();
    ASSERT_TRUE(XKeys("super+s"));
    const DWORD id = shell_.Id();
    auto menu = [id] {
        return FindTopLevelWindow([id](HWND window, DWORD process, const std::string& name) {
            return process == id && name == "#32768" && IsWindowVisible(window);
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return menu() != nullptr; }, 10000)) << "the start menu opens";
    // Closed as keys would close it (the menu's window takes them posted).
    PostMessageA(menu(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return menu() == nullptr; }, 10000));
    EXPECT_EQ("", g_typed) << "the program in front gets no letter";
}

TEST_F(DeskBarKeys, AMiddleClickOrShiftClickOnATaskButtonStartsTheProgramAgain) {
    OpenThree();
    ASSERT_EQ(1u, LinesOf(starts_).size()) << "the test's own start";
    HWND button = Button("Bravo");
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(XClick(CentreOf(button), 2));
    EXPECT_TRUE(WaitUntil([&] { return LinesOf(starts_).size() == 2; }, 15000))
        << "a middle click starts another instance";
    ASSERT_TRUE(XKeyDown("shift"));
    ASSERT_TRUE(XClick(CentreOf(button), 1));
    ASSERT_TRUE(XKeyUp("shift"));
    EXPECT_TRUE(WaitUntil([&] { return LinesOf(starts_).size() == 3; }, 15000))
        << "so does a Shift+click";
    PumpMessagesFor(300);
    EXPECT_FALSE(Iconic(b_)) << "and neither switches to the task nor minimizes it";
}

}  // namespace
