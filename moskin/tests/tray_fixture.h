// A bar holding one of the library's tray plugins, with the tests' tray
// client started beside it as the program that places the icons.
#ifndef CORVANE_MOSKIN_TESTS_TRAY_FIXTURE_H
#define CORVANE_MOSKIN_TESTS_TRAY_FIXTURE_H

#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "moskin/tests/stage.h"

class TrayFixture : public ::testing::Test {
protected:
    static constexpr const char* kIconClass = "MoskinTrayIcon";

    // index: the plugin's index in the library (the tray icons alone, or
    // the tray with its clock).
    explicit TrayFixture(LONG index) : index_(index) {}

    void SetUp() override {
        ASSERT_TRUE(client.Start("tray_client.exe"));
        ASSERT_TRUE(stage.StartServices());
        ASSERT_TRUE(stage.OpenBar());
        // The task buttons take what the bar has left: the tray after them
        // lies at the bar's right end.
        if (atRightEnd_) {
            ASSERT_NE(nullptr, stage.AddPlugin(2));
        }
        plugin = stage.AddPlugin(index_);
        ASSERT_NE(nullptr, plugin);
        stage.Layout();
        area = plugin->GetWindow();
        ASSERT_NE(nullptr, area);
        std::string windows = client.Ask("windows");
        char owner[32] = "";
        ASSERT_EQ(1, sscanf(windows.c_str(), "windows %31s", owner)) << windows;
        owner_ = owner;
    }
    void TearDown() override {
        stage.Close();
        client.Exit();
    }

    // The icons the area shows, as another program finds them.
    std::vector<ChildWindow> Icons() { return ShownChildrenOf(area, kIconClass); }

    Helper client;
    Stage stage;
    ShellPlugin* plugin = nullptr;
    HWND area = nullptr;
    // The client's first window, which owns the icons.
    std::string owner_;
    // Set before SetUp: the tray at the bar's right end, not its left.
    bool atRightEnd_ = false;

private:
    const LONG index_;
};

#endif
