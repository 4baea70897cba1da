// The end of the session as a user meets it, in the desk session: the real
// shell of the build with its default bar, and a program holding text it has
// not saved, started after the shell as a user starts one. A log-off or a
// shut-down asked for at each place a user asks for it (the desktop's keys,
// its menu, the start menu, the platform's shut-down dialog) runs the
// platform's end of the session: the program is asked while the shell still
// runs; when it refuses, the shell, its bars and the document stay as they
// were; when it agrees, it is ended, the bars are saved and the shell ends
// with 0.
//
// The platform's end of the session ends this session's other programs that
// have windows (the session's keeper among them); a holder with no window
// keeps the session's desktop process, and with it the tray this session
// has not, for the tests after these.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "desktop/desktop_commands.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

using Lines = std::vector<std::string>;

const char kBarClass[] = "VarnetBar";
const char kStartClass[] = "MoskinStartButton";
const char kDesktopClass[] = "DesktopBackgroundClass";
const char kMenuClass[] = "#32768";
const char kProgramClass[] = "CorvaneUnsavedText";
const char kProgramText[] = "A letter not saved yet";

Lines ReadLines(const std::string& path) {
    Lines lines;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool Answers(HWND window) {
    DWORD_PTR answer = 0;
    return IsWindow(window) &&
           SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
}

std::string TextOf(HWND window) {
    char text[256] = "";
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

// The text the window server holds for another program's window, read
// without asking that program (the platform's box waits in a loop of its own).
std::string StoredText(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

POINT CenterOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

HWND WindowOf(DWORD process, const char* wanted) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner == process && className == wanted;
    });
}

// Started by the host's shell, so that it holds none of this program's
// handles (the test runner waits for its output pipe to close).
void HoldTheSession() {
    RunHostProgram("wine '" + ProgramPath("session_ready.exe") + "' --hold </dev/null >/dev/null 2>&1 &");
}

// Where the user asks for the end: keys typed on the desktop, or a menu
// opened by a click and its item chosen by its letter.
enum class Place { kKeys, kStartMenu, kDesktopMenu };

struct Way {
    const char* name;
    Place place;
    const char* keys;  // the keys, or the menu item's letter
    bool logOff;       // the shell's own question, else the shut-down dialog
};

void PrintTo(const Way& way, std::ostream* os) {
    *os << way.name;
}

class SessionEnd : public ::testing::Test {
protected:
    void SetUp() override {
        HoldTheSession();
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        char folder[MAX_PATH];
        GetTempPathA(sizeof(folder), folder);
        log_ = std::string(folder) + "corvane_unsaved_" + std::to_string(GetCurrentProcessId()) + ".log";
        DeleteFileA(log_.c_str());

        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            start_ = bar_ ? FindWindowExA(bar_, nullptr, kStartClass, nullptr) : nullptr;
            return start_ != nullptr || shell_.Wait(0);
        }, 30000)) << "the shell shows its bar";
        ASSERT_NE(nullptr, start_) << "the shell ended without a bar";
        desktop_ = WindowOf(shell_.Id(), kDesktopClass);
        ASSERT_TRUE(Answers(desktop_));

        ASSERT_TRUE(program_.Start(ProgramPath("unsaved_text.exe"), "\"" + log_ + "\" 100 150", false));
        ASSERT_TRUE(WaitUntil([&] {
            window_ = WindowOf(program_.Id(), kProgramClass);
            return window_ != nullptr && IsWindowVisible(window_);
        }));
        edit_ = FindWindowExA(window_, nullptr, "EDIT", nullptr);
        ASSERT_EQ(kProgramText, TextOf(edit_));
    }
    void TearDown() override {
        if (program_.Handle() != nullptr && !program_.Wait(0)) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(window_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
            if (!program_.Wait(10000)) program_.Kill();
        }
        if (shell_.Handle() != nullptr && !shell_.Wait(0)) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(30000)) shell_.Kill();
        }
        DeleteFileA(log_.c_str());
    }

    // Asks for the end the way given and answers the question that follows
    // with Yes.
    void AskForTheEnd(const Way& way) {
        if (way.place == Place::kKeys) {
            ASSERT_TRUE(XKeys(way.keys));
        } else {
            const POINT at = way.place == Place::kStartMenu ? CenterOf(start_) : POINT{700, 550};
            ASSERT_TRUE(XClick(at, way.place == Place::kStartMenu ? 1 : 3));
            HWND menu = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                menu = WindowOf(shell_.Id(), kMenuClass);
                return menu != nullptr && IsWindowVisible(menu);
            }, 10000)) << "no menu opened";
            ASSERT_TRUE(XKeys(way.keys));
        }
        HWND question = WaitForMessageBox(shell_.Id(), 20000);
        ASSERT_NE(nullptr, question) << "no question before the end";
        MessageBoxInfo asked = ReadMessageBox(question);
        if (way.logOff) {
            EXPECT_EQ(kLogOffCaption, asked.caption);
        }
        EXPECT_FALSE(asked.text.empty());
        PressMessageBoxButton(question, IDYES);
    }

    // The program's own question, asked in the end of the session; the shell
    // still runs and answers meanwhile.
    HWND ProgramsQuestion() {
        HWND box = WaitForMessageBox(program_.Id(), 20000);
        EXPECT_NE(nullptr, box) << "the program was not asked";
        EXPECT_FALSE(shell_.Wait(0)) << "the shell ended before the program was asked";
        EXPECT_TRUE(Answers(desktop_));
        return box;
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    std::string log_;
    ChildProcess shell_;
    ChildProcess program_;
    HWND bar_ = nullptr;
    HWND start_ = nullptr;
    HWND desktop_ = nullptr;
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
};

class CancelledEnd : public SessionEnd, public ::testing::WithParamInterface<Way> {};

TEST_P(CancelledEnd, KeepsTheShellItsBarsAndTheDocument) {
    ASSERT_NO_FATAL_FAILURE(AskForTheEnd(GetParam()));
    HWND box = ProgramsQuestion();
    ASSERT_NE(nullptr, box);
    PressMessageBoxButton(box, IDCANCEL);
    // It hears that the session goes on once the platform has given up.
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(log_).size() >= 3; })) << "the program heard nothing";
    EXPECT_EQ((Lines{"asked", "refused", "ended 0"}), ReadLines(log_));

    EXPECT_FALSE(shell_.Wait(0)) << "the shell ended";
    EXPECT_TRUE(Answers(desktop_));
    std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
    ASSERT_EQ(1u, bars.size());
    EXPECT_EQ(bar_, bars[0]);
    EXPECT_TRUE(Answers(bar_));
    // The bar works as before: Ctrl+Esc on the keyboard opens its start
    // menu. (A click would meet the desktop window where Wine raised it on the
    // screen over the bar once the desktop was clicked or its box closed.)
    ASSERT_TRUE(XKeys("ctrl+Escape"));
    EXPECT_TRUE(WaitUntil([&] {
        HWND menu = WindowOf(shell_.Id(), kMenuClass);
        return menu != nullptr && IsWindowVisible(menu);
    }, 10000)) << "the start menu does not open";
    XKeys("Escape");

    EXPECT_FALSE(program_.Wait(0)) << "the program was ended";
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_EQ(kProgramText, TextOf(edit_));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CancelledEnd,
    ::testing::Values(Way{"WinL", Place::kKeys, "super+l", true},
                      Way{"StartMenuLogOff", Place::kStartMenu, "l", true},
                      Way{"DesktopMenuLogOff", Place::kDesktopMenu, "l", true},
                      Way{"WinQ", Place::kKeys, "super+q", false},
                      Way{"StartMenuShutDown", Place::kStartMenu, "u", false}),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// While a program asks its user, the platform shows after a few seconds a
// box of its own ("this program isn't responding", for the shell that waits
// for the program's answer); its Cancel gives the end up: the program
// agreeing afterwards still keeps running and hears that the session goes on.
TEST_F(SessionEnd, TheUserCancellingThePlatformsWaitKeepsEverything) {
    ASSERT_NO_FATAL_FAILURE(AskForTheEnd(Way{"WinL", Place::kKeys, "super+l", true}));
    HWND box = ProgramsQuestion();
    ASSERT_NE(nullptr, box);
    HWND platformBox = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        platformBox = FindTopLevelWindow([&](HWND window, DWORD owner, const std::string& className) {
            return className == "#32770" && owner != program_.Id() && owner != shell_.Id() &&
                   IsWindowVisible(window);
        });
        return platformBox != nullptr;
    }, 20000)) << "the platform showed no box of its own";
    HWND cancel = nullptr;
    for (HWND child = FindWindowExA(platformBox, nullptr, "Button", nullptr); child != nullptr;
         child = FindWindowExA(platformBox, child, "Button", nullptr))
        if (StoredText(child) == "Cancel") cancel = child;
    ASSERT_NE(nullptr, cancel) << "the platform's box has no Cancel";
    PostMessageA(platformBox, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cancel), BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel));
    PumpMessagesFor(500);
    PressMessageBoxButton(box, IDNO);

    ASSERT_TRUE(WaitUntil([&] { return ReadLines(log_).size() >= 3; })) << "the program heard nothing";
    EXPECT_EQ((Lines{"asked", "not saved", "ended 0"}), ReadLines(log_));
    PumpMessagesFor(500);
    EXPECT_FALSE(shell_.Wait(0)) << "the shell ended";
    EXPECT_TRUE(Answers(desktop_));
    EXPECT_TRUE(Answers(bar_));
    EXPECT_FALSE(program_.Wait(0)) << "the program was ended";
    EXPECT_EQ(kProgramText, TextOf(edit_));
}

TEST_F(SessionEnd, AnAllowedEndAsksTheProgramSavesTheBarsAndEndsTheShellWithZero) {
    // A bar opened in this run: its key holds nothing until it is saved.
    PostMessageA(desktop_, WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'H'));
    ASSERT_TRUE(WaitUntil([&] { return WindowsOf(shell_.Id(), kBarClass).size() == 2; }));
    const std::string added = std::string(kHostsPath) + "\\TeskBar (1)";
    DWORD autostart = 0, top = 0, left = 0;
    ASSERT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, added, kHostTopValue, &top));

    ASSERT_NO_FATAL_FAILURE(AskForTheEnd(Way{"WinL", Place::kKeys, "super+l", true}));
    HWND box = ProgramsQuestion();
    ASSERT_NE(nullptr, box);
    PressMessageBoxButton(box, IDNO);

    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode)) << "the shell did not end with the session";
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(program_.Wait(10000)) << "the program was not ended";
    EXPECT_EQ((Lines{"asked", "not saved", "ended 1"}), ReadLines(log_));

    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, added, kHostAutostartValue, &autostart));
    EXPECT_EQ(1u, autostart);
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, added, kHostTopValue, &top));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, added, kHostLeftValue, &left));
    size_t plugins = 0;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
        plugins += value.type == REG_SZ ? 1 : 0;
    EXPECT_EQ(5u, plugins);
}

}  // namespace
