// Moskin.dll as the shell and the bar meet it: DllGetObject by name and the
// plugin objects by slot, called from plain C.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/shell_api.h"
#include "moskin/tests/plugin_slots.h"
#include "moskin/tests/stage.h"

namespace {

// Each test holds one reference on the library, taken in SetUp and given back in TearDown, so a
// plugin must be released before the test body ends: its code lives in that library. A failed load
// is fatal in SetUp, and googletest then skips the body.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryA("Moskin.dll");
        ASSERT_NE(nullptr, library);
    }
    void TearDown() override { FreeLibrary(library); }
    HMODULE library = nullptr;
};

TEST_F(LibraryTest, EachIndexMakesItsPluginWithItsTitle) {
    struct Case {
        LONG index;
        const char* title;
    } cases[] = {{0, "Clock"},           {1, "Tray Icons"},   {2, "Task Buttons"},
                 {3, "Notification Area"}, {4, "Quick Launch"}, {5, "Start Button"},
                 {6, "Show Desktop"}};
    for (const Case& c : cases) {
        void* plugin = nullptr;
        ASSERT_EQ(S_OK, CGetObject(library, c.index, &plugin)) << c.index;
        ASSERT_NE(nullptr, plugin);
        char title[64] = "";
        EXPECT_EQ(S_OK, CPlugin_GetTitle(plugin, title, sizeof(title)));
        EXPECT_STREQ(c.title, title);
        // A title is cut to the buffer and always terminated.
        char cut[4] = "xyz";
        // With room for 4 bytes, Clock comes back as Clo and its terminator, the same three
        // characters that substr(0, 3) takes.
        EXPECT_EQ(S_OK, CPlugin_GetTitle(plugin, cut, sizeof(cut)));
        EXPECT_EQ(std::string(c.title).substr(0, 3), cut);
        // A buffer without room for even the terminator, or no buffer at all, must give a failing
        // HRESULT, which is negative.
        EXPECT_LT(CPlugin_GetTitle(plugin, title, 0), 0);
        EXPECT_LT(CPlugin_GetTitle(plugin, nullptr, 10), 0);
        // Nothing shows before Attach; an unknown message is not handled.
        EXPECT_EQ(nullptr, CPlugin_GetWindow(plugin));
        EXPECT_EQ(0, CPlugin_HandleMessage(plugin, WM_USER + 77, 0, 0));
        EXPECT_LT(CPlugin_Attach(plugin, nullptr, 0, 0, nullptr), 0);
        EXPECT_EQ(S_OK, CPlugin_Release(plugin));
    }
}

TEST_F(LibraryTest, UnknownIndicesFailAndStoreNothing) {
    for (LONG index : {-1L, 7L, 100L, 0x7FFFFFFFL}) {
        // The marker 0x1234 shows whether a failed call wrote to its output; starting from null
        // would hide a pointer that was cleared. Index 7 is the first past the table above, which
        // ends at 6.
        void* plugin = reinterpret_cast<void*>(0x1234);
        EXPECT_LT(CGetObject(library, index, &plugin), 0) << index;
        EXPECT_EQ(reinterpret_cast<void*>(0x1234), plugin) << index;
    }
    EXPECT_LT(CGetObject(library, 0, nullptr), 0);
}

TEST(LibraryInBar, APluginLivesInItsBarWindowAndFollowsItsBounds) {
    Stage stage;
    ASSERT_TRUE(stage.StartServices(0));
    ASSERT_TRUE(stage.OpenBar());
    // AddPlugin already attaches the plugin to the bar's host, so the Attach at the end of this
    // test is a second one and must fail.
    ShellPlugin* plugin = stage.AddPlugin(0);
    ASSERT_NE(nullptr, plugin);
    stage.Layout();
    HWND window = CPlugin_GetWindow(plugin);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(stage.Bar(), GetParent(window));
    EXPECT_TRUE(IsWindowVisible(window));
    SIZE size = {0, 0};
    EXPECT_EQ(S_OK, CPlugin_GetSize(plugin, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_GT(size.cy, 0);
    RECT bounds = {40, 2, 140, 24};
    EXPECT_EQ(S_OK, CPlugin_SetBounds(plugin, &bounds));
    RECT placed;
    GetWindowRect(window, &placed);
    // GetWindowRect answers in screen coordinates, while the bounds are relative to the bar, so
    // the rectangle's two corners are mapped before the comparison.
    MapWindowPoints(nullptr, stage.Bar(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_TRUE(EqualRect(&bounds, &placed));
    EXPECT_EQ(1, CPlugin_HandleMessage(plugin, PLUGIN_MSG_EDGE, ABE_BOTTOM, 0));
    // Attach comes once.
    EXPECT_LT(CPlugin_Attach(plugin, stage.Host(), 0, 0, nullptr), 0);
}

}  // namespace
