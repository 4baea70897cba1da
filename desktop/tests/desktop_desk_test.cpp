// The real shell in the session a user has (a Wine virtual desktop), read
// from the screen's own pixels: a wallpaper another program sets shows at
// once, in any picture format the platform reads, and a picture rewritten at
// the same path and set again shows its new content.
#include <gtest/gtest.h>

#include <string>

#include "core/config_map.h"
#include "desktop/desktop_service.h"
#include "desktop/tests/pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kUserDesktop[] = "Control Panel\\Desktop";

class DeskShell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "Wallpaper", ""));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "WallpaperStyle", "2"));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "TileWallpaper", "0"));
        ASSERT_TRUE(shell.Start(ShellProgramPath(), "-noauto", false));
        const DWORD id = shell.Id();
        ASSERT_TRUE(WaitUntil([&] {
            desktop = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
                return process == id && name == kDesktopClassName;
            });
            return desktop != nullptr && IsWindowVisible(desktop);
        }));
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutA(desktop, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));
        char folder[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
        folder_ = folder;
    }
    void TearDown() override {
        DWORD_PTR answer = 0;
        if (desktop != nullptr)
            SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell.Wait(30000)) shell.Kill();
        for (const std::string& file : files_) DeleteFileA(file.c_str());
    }

    // Another program sets path as the wallpaper; true when it could.
    bool SetByAnotherProgram(const std::string& path) {
        ChildProcess program;
        DWORD code = 1;
        return program.Start("set_wallpaper.exe", path, false) && program.Wait(30000, &code) &&
               code == 0;
    }
    std::string NewPicture(const char* name) {
        files_.push_back(folder_ + name);
        return files_.back();
    }
    // The screen shows left at a quarter of its width and right at three
    // quarters, within tolerance, before long.
    bool ScreenShows(COLORREF left, COLORREF right, int tolerance) {
        ScreenShot shot;
        return WaitUntil(
            [&] {
                return shot.Take() && NearColour(left, shot.At(256, 500), tolerance) &&
                       NearColour(right, shot.At(768, 500), tolerance);
            },
            10000);
    }

    RegistrySnapshot config{HKEY_CURRENT_USER, kConfigRootPath};
    RegistrySnapshot userDesktop{HKEY_CURRENT_USER, kUserDesktop};
    ChildProcess shell;
    HWND desktop = nullptr;
    std::string folder_;
    std::vector<std::string> files_;
};

TEST_F(DeskShell, AWallpaperAnotherProgramSetsShowsAtOnce) {
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    ScreenShot before;
    ASSERT_TRUE(before.Take());
    ASSERT_FALSE(NearColour(red, before.At(256, 500), 0)) << "the wallpaper is there already";
    const std::string picture = NewPicture("corvane-desk-wallpaper.bmp");
    ASSERT_TRUE(WriteHalvesPicture(picture, PictureFormat::kBmp, 64, 32, red, blue));
    ASSERT_TRUE(SetByAnotherProgram(picture));
    EXPECT_TRUE(ScreenShows(red, blue, 0));
}

TEST_F(DeskShell, PngAndJpegPicturesShowAndARewrittenOneShowsItsNewContent) {
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    const std::string png = NewPicture("corvane-desk-wallpaper.png");
    ASSERT_TRUE(WriteHalvesPicture(png, PictureFormat::kPng, 64, 32, red, blue));
    ASSERT_TRUE(SetByAnotherProgram(png));
    EXPECT_TRUE(ScreenShows(red, blue, 0));

    const std::string jpeg = NewPicture("corvane-desk-wallpaper.jpg");
    ASSERT_TRUE(WriteHalvesPicture(jpeg, PictureFormat::kJpeg, 64, 32, blue, red));
    ASSERT_TRUE(SetByAnotherProgram(jpeg));
    EXPECT_TRUE(ScreenShows(blue, red, 40));

    // The same file rewritten (same size) and set again.
    ASSERT_TRUE(WriteHalvesPicture(png, PictureFormat::kPng, 64, 32, blue, blue));
    ASSERT_TRUE(SetByAnotherProgram(png));
    EXPECT_TRUE(ScreenShows(blue, blue, 0));
}

}  // namespace
