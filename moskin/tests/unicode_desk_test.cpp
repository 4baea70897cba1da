// Names in every script in the whole shell, as a user of the run command
// has it (a Wine virtual desktop): another program's windows titled in
// Cyrillic, Greek, Chinese and beyond the basic plane get buttons named so
// for screen readers and drawn so on the screen, and a tray icon's tip and
// balloon keep their script. Everything is read from this second process.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "moskin/tests/stage.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// The shell runs as a process of its own, so the tests find its windows by class name: the bar,
// desktop and balloon together with the shell's process id, the band, tray, buttons and icon as
// children of a window already found.
const char kBarClass[] = "VarnetBar";
const char kTaskBandClass[] = "MoskinTaskBand";
const char kTaskButtonClass[] = "MoskinTaskButton";
const char kTrayClass[] = "MoskinTray";
const char kTrayIconClass[] = "MoskinTrayIcon";
const char kBalloonClass[] = "MoskinBalloon";
const char kDesktopClass[] = "DesktopBackgroundClass";

// Spelled in UTF-8; '_' is a space for the helper programs.
const char kAlpha[] = "\xD0\x90\xD0\xBB\xD1\x8C\xD1\x84\xD0\xB0";    // Альфа
// Five letters, as in kAlpha and kGreek. The drawing test relies on the equal length: letters lost
// to question marks would make the three buttons look the same.
const char kOmega[] = "\xD0\x9E\xD0\xBC\xD0\xB5\xD0\xB3\xD0\xB0";    // Омега
const char kGreek[] = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";    // Ωμέγα
const char kChinese[] = "\xE7\xA8\x8B\xE5\xBA\x8F";                  // 程序
// The first character takes four bytes here and a surrogate pair in UTF-16, so the wide title has
// 8 units for 7 characters. Code that cuts or converts unit by unit would break it.
const char kClef[] = "\xF0\x9D\x84\x9E_Notes";                       // 𝄞 Notes
const char kTip[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82_\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5";  // Привет κόσμε
const char kBalloonTitle[] = "\xD0\x97\xD0\xB0\xD0\xB3\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xBA";  // Заголовок
const char kBalloonText[] = "\xCE\x9A\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF_\xE7\xA8\x8B\xE5\xBA\x8F";  // Κείμενο 程序
const UINT kCallback = WM_USER + 7;

// The text a window is expected to carry after a helper was sent the constant: "_Notes" is
// compared as " Notes".
std::wstring Spaced(const char* utf8) {
    std::wstring wide = Utf8Wide(utf8);
    std::replace(wide.begin(), wide.end(), L'_', L' ');
    return wide;
}

// The wide call matters, since the ANSI one would go through the code page and lose letters. The
// result is empty if the window has no text, and is cut at 511 units.
std::wstring TextOf(HWND window) {
    WCHAR text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// The accessible name a screen reader reads of a window's client object.
std::wstring AccessibleName(HWND window) {
    IAccessible* object = nullptr;
    // Failures come back as bracketed words rather than an empty string, so a comparison with a
    // title fails and its message tells which step went wrong.
    if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr)
        return L"(no object)";
    // CHILDID_SELF asks for the object's own name, not that of a child element. A VT_I4 variant
    // owns nothing, so it needs no clearing.
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    // A call can succeed and still give no name, hence the null check. The text is copied into the
    // string before the BSTR is freed; SysFreeString accepts null.
    std::wstring read = SUCCEEDED(object->get_accName(self, &name)) && name != nullptr ? name : L"(no name)";
    SysFreeString(name);
    object->Release();
    return read;
}

// Each test gets a freshly started shell on an emptied configuration tree, and starts the one
// helper program it needs itself.
class UnicodeDesk : public ::testing::Test {
protected:
    void SetUp() override {
        // S_FALSE, for COM already initialised on this thread, counts as success too and must also
        // be balanced by CoUninitialize, so com_ covers both cases.
        com_ = SUCCEEDED(CoInitialize(nullptr));
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        // The bar alone is not enough, as the tests look inside its task band and tray. The wait
        // also ends once the shell has exited, so an early exit doesn't cost the full 30 seconds;
        // the check of bar_ below then decides.
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            return (bar_ != nullptr && Only(bar_, kTaskBandClass) != nullptr &&
                    Only(bar_, kTrayClass) != nullptr) ||
                   shell_.Wait(0);
        }, 30000)) << "the shell shows its bar";
        ASSERT_NE(nullptr, bar_);
        // Needed just for closing the shell in TearDown, so not finding it doesn't fail the test.
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == kDesktopClass;
        });
    }
    void TearDown() override {
        if (!shell_.Wait(0)) {
            DWORD_PTR answer = 0;
            // Closing the desktop window asks the shell to end by itself. The timeout keeps a hung
            // shell from blocking the test run, and Kill is the last resort.
            if (desktop_ != nullptr) SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(30000)) shell_.Kill();
        }
        // A helper the test never started has id 0 and is not asked to exit.
        if (windows_.Id() != 0) windows_.Exit();
        if (client_.Id() != 0) client_.Exit();
        if (com_) CoUninitialize();
    }
    // Null for none and for several alike, so a second band or tray in the bar counts as an error,
    // not as a choice.
    static HWND Only(HWND parent, const char* className) {
        std::vector<ChildWindow> children = ChildrenOf(parent, className);
        return children.size() == 1 ? children[0].window : nullptr;
    }
    std::vector<HWND> Buttons() {
        std::vector<HWND> buttons;
        for (const ChildWindow& child : ShownChildrenOf(Only(bar_, kTaskBandClass), kTaskButtonClass))
            buttons.push_back(child.window);
        return buttons;
    }
    HWND ButtonTitled(const std::wstring& title) {
        for (HWND button : Buttons())
            if (TextOf(button) == title) return button;
        return nullptr;
    }

    // Constructed with the fixture, thus before SetUp deletes the same tree. As the first member
    // it is also destroyed last, after the shell and the helpers.
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    bool com_ = false;
    ChildProcess shell_;
    Helper windows_;
    Helper client_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
};

TEST_F(UnicodeDesk, TaskButtonsAreNamedAndDrawnInTheirWindowsScripts) {
    ASSERT_TRUE(windows_.Start("task_windows.exe"));
    const char* titles[] = {kAlpha, kOmega, kGreek, kChinese, kClef};
    int x = 100;
    for (const char* title : titles) {
        ASSERT_NE(nullptr, ParseWindow(windows_.Ask(std::string("openw ") + title + " " + std::to_string(x) +
                                                    " 300 260 160")));
        x += 120;
    }
    // Exactly five: a button for any other window would fail this too. The count says nothing
    // about the titles, which are waited for one by one below.
    ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 5; }, 15000)) << Buttons().size();
    for (const char* title : titles) {
        const std::wstring wide = Spaced(title);
        HWND button = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (button = ButtonTitled(wide)) != nullptr; }, 10000))
            << "no button titled " << WideUtf8(wide);
        // What a screen reader reads is the whole title, in its script.
        EXPECT_EQ(wide, AccessibleName(button)) << WideUtf8(wide);
    }

    // On the screen: the Cyrillic and Greek titles, which the font has, are
    // drawn each as itself (the code page would draw "?????" for all
    // three alike), with ink where the text goes.
    HWND alpha = ButtonTitled(Spaced(kAlpha)), omega = ButtonTitled(Spaced(kOmega)),
         greek = ButtonTitled(Spaced(kGreek));
    ASSERT_TRUE(alpha && omega && greek);
    ScreenShot shot;
    ASSERT_TRUE(WaitUntil([&] { return shot.Take(); }, 10000));
    // A button spanning 200 to 360 across and 0 to 30 down gives 226 to 356 and 3 to 27.
    auto textArea = [](HWND button) {
        RECT rect;
        GetWindowRect(button, &rect);
        // Past the icon, inside the edges.
        rect.left += 26;
        rect.right -= 4;
        rect.top += 3;
        rect.bottom -= 3;
        return rect;
    };
    // Lays the two text areas over each other by their top left corners and counts unequal pixels.
    // Widths of 130 and 129 are compared over 129, so buttons of slightly different size still
    // work.
    auto differences = [&](HWND a, HWND b) {
        RECT ra = textArea(a), rb = textArea(b);
        int width = std::min(ra.right - ra.left, rb.right - rb.left);
        int height = std::min(ra.bottom - ra.top, rb.bottom - rb.top);
        int count = 0;
        for (int dy = 0; dy < height; ++dy)
            for (int dx = 0; dx < width; ++dx)
                if (shot.At(ra.left + dx, ra.top + dy) != shot.At(rb.left + dx, rb.top + dy)) ++count;
        return count;
    };
    auto ink = [&](HWND button) {
        RECT area = textArea(button);
        // The background is sampled near the top right corner, which a short title leaves free.
        // Text reaching that pixel would turn the count around.
        COLORREF background = shot.At(area.right - 2, area.top + 1);
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int px = area.left; px < area.right; ++px)
                if (shot.At(px, y) != background) ++count;
        return count;
    };
    // Ink is checked for each button first, because a blank button would still differ from a drawn
    // one and pass the comparisons below.
    for (HWND button : {alpha, omega, greek}) EXPECT_GT(ink(button), 20) << WideUtf8(TextOf(button));
    EXPECT_GT(differences(alpha, omega), 20) << "two titles of one length drawn alike";
    EXPECT_GT(differences(alpha, greek), 20);
    EXPECT_GT(differences(omega, greek), 20);
    if (::testing::Test::HasFailure()) shot.SavePng("/tmp/corvane-unicode-buttons.png");
}

TEST_F(UnicodeDesk, TrayTipsAndBalloonsKeepTheirScripts) {
    ASSERT_TRUE(client_.Start("tray_client.exe"));
    char owner[32] = "";
    ASSERT_EQ(1, sscanf(client_.Ask("windows").c_str(), "windows %31s", owner));
    // The owner window and id 1 name the icon; the balloon command further down must repeat both
    // to reach the same one.
    const std::string add = "platform " + std::to_string(NIM_ADD) + " " + owner + " 1 " +
                            std::to_string(NIF_MESSAGE | NIF_TIP | NIF_ICON) + " callback=" +
                            std::to_string(kCallback) + " icon=FF8000 tip=" + kTip;
    ASSERT_EQ("answer 1", client_.Ask(add));
    HWND icon = nullptr;
    // Icon and tip are read anew each round, so an icon that appears before its tip is right is
    // simply asked again.
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<ChildWindow> icons = ShownChildrenOf(Only(bar_, kTrayClass), kTrayIconClass);
        icon = icons.size() == 1 ? icons[0].window : nullptr;
        return icon != nullptr && TextOf(icon) == Spaced(kTip);
    }, 10000)) << (icon ? WideUtf8(TextOf(icon)) : "no icon");
    EXPECT_EQ(Spaced(kTip), AccessibleName(icon));

    // NIF_INFO alone changes the balloon fields and leaves the tip as it was.
    const std::string balloon = "platform " + std::to_string(NIM_MODIFY) + " " + owner + " 1 " +
                                std::to_string(NIF_INFO) + " title=" + kBalloonTitle + " text=" +
                                kBalloonText + " timeout=10000";
    ASSERT_EQ("answer 1", client_.Ask(balloon));
    HWND shown = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> balloons = WindowsOf(shell_.Id(), kBalloonClass);
        shown = balloons.empty() ? nullptr : balloons[0];
        return shown != nullptr && IsWindowVisible(shown);
    }, 10000)) << "no balloon";
    EXPECT_EQ(Spaced(kBalloonTitle), TextOf(shown));
    std::vector<std::wstring> texts;
    // The title is the balloon's own window text, the message that of a Static child. Comparing
    // whole lists also demands that there is just one such child.
    for (const ChildWindow& child : ChildrenOf(shown, "Static")) texts.push_back(TextOf(child.window));
    EXPECT_EQ((std::vector<std::wstring>{Spaced(kBalloonText)}), texts);
}

}  // namespace
