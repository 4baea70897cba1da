// The plugin kit from the outside: the example plugin in C, loaded by the
// real loader and attached to a real bar, a bar driven from C through its
// raw slot table, and the C header agreeing with the C++ one, word for word
// where they explain the contract.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/wait.h"
#include "varnet/tests/bar_fixture.h"
#include "varnet/tests/kit_from_c.h"

namespace {

// Every test loads LabelPlugin.dll afresh and reaches it only through its exported DllGetObject,
// while BarTest supplies the bars and the test plugins that sit beside the label.
class ExamplePlugin : public BarTest {
protected:
    void SetUp() override {
        library_ = LoadLibraryA(ProgramPath("LabelPlugin.dll").c_str());
        ASSERT_NE(nullptr, library_);
        // The cast goes by way of void* because GCC warns about a direct cast between unrelated
        // function pointer types.
        getObject_ = reinterpret_cast<DllGetObjectProc>(
            reinterpret_cast<void*>(GetProcAddress(library_, "DllGetObject")));
        ASSERT_NE(nullptr, getObject_);
    }
    // The base class cleans up first, while the DLL's code is still mapped, since a label left
    // over from a failed test has its methods in that DLL. TearDown also runs when an assertion in
    // SetUp failed, so library_ may be null here.
    void TearDown() override {
        BarTest::TearDown();
        if (library_ != nullptr) FreeLibrary(library_);
    }
    HMODULE library_ = nullptr;
    DllGetObjectProc getObject_ = nullptr;
};

// Gives at most 255 characters. The buffer starts zeroed, so a failed read comes back as an empty
// string.
std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

TEST_F(ExamplePlugin, ALabelOnABarThatGrowsWithItsText) {
    PluginHost* host = Open(0, 0, {Plugin(30, 20, "before")});
    ASSERT_NE(nullptr, host);
    ShellPlugin* label = nullptr;
    ASSERT_EQ(S_OK, getObject_(0, &label));
    ASSERT_NE(nullptr, label);
    // The arguments field holds only what follows the second comma of the full entry. The address
    // of this record also names the plugin when it is removed below, so the record has to outlive
    // its stay on the bar.
    PluginRecord record = {library_, label, const_cast<char*>("LabelPlugin.dll,0,Hello there"),
                           const_cast<char*>("Hello there"), nullptr, 0};
    ASSERT_EQ(S_OK, label->Attach(host, 0, 0, record.arguments));
    ASSERT_EQ(S_OK, host->AddPlugin(&record));

    HWND window = label->GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(host->GetWindow(), GetParent(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ("Hello there", TextOf(window));
    // The title names the kind of plugin and not its text: it is "Label" here and also in the next
    // test, where there is no text at all.
    char title[32] = {};
    EXPECT_EQ(S_OK, label->GetTitle(title, sizeof(title)));
    EXPECT_STREQ("Label", title);

    RECT placed = ChildRectOf(window);
    // The 30 is the width of the plugin opened with the bar, and the scaled 8 and 2 are the bar's
    // own space. Where Scaled changes nothing, the label starts at 8 + 30 + 2 = 40.
    EXPECT_EQ(Scaled(8) + 30 + Scaled(2), placed.left) << "after the first plugin";
    LONG width = placed.right - placed.left;
    EXPECT_GT(width, 40);
    // The bottom edge serves as the height, which holds only for a bar whose top lies at screen
    // row 0. A bar 30 high would give the label 30 - 2 * 3 = 24 where Scaled changes nothing.
    LONG barHeight = WindowRectOf(host->GetWindow()).bottom;
    EXPECT_EQ(barHeight - 2 * Scaled(3), placed.bottom - placed.top);

    // New text: the label asks its bar for a new layout.
    SetWindowTextA(window, "A considerably longer text for the label");
    // The new text has 40 characters against 11, so 50 more pixels asks for less than two pixels
    // for each added character and hardly depends on the font.
    EXPECT_TRUE(WaitUntil([&] {
        RECT now = ChildRectOf(window);
        return now.right - now.left > width + 50;
    }, 5000));

    // The label leaves the bar before its Release, so that the bar is not left with a plugin that
    // is gone. Release is what has to destroy the window.
    ASSERT_EQ(S_OK, host->RemovePlugin(&record));
    ASSERT_EQ(S_OK, label->Release());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ExamplePlugin, OnlyIndexZeroIsAPlugin) {
    // The pointer starts as a non-null dummy, so the null check below proves that a refused index
    // clears the output and does not merely leave it alone.
    ShellPlugin* plugin = reinterpret_cast<ShellPlugin*>(1);
    EXPECT_EQ(E_INVALIDARG, getObject_(1, &plugin));
    EXPECT_EQ(nullptr, plugin);
    EXPECT_EQ(E_POINTER, getObject_(0, nullptr));
    // Made only to be listed: a title, and Release without Attach.
    ASSERT_EQ(S_OK, getObject_(0, &plugin));
    char title[8] = {};
    EXPECT_EQ(S_OK, plugin->GetTitle(title, sizeof(title)));
    EXPECT_STREQ("Label", title);
    EXPECT_EQ(S_OK, plugin->Release());
}

// Takes one bar through its whole life by the C calls: no window yet, created, filled, laid out,
// emptied and destroyed. A slot in the wrong place would reach a different method.
TEST_F(ExamplePlugin, ABarDrivenFromCThroughItsSlots) {
    PluginHost* host = NewBar();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(nullptr, CBar_GetWindow(host));
    // The bar is created at the screen's last row, and after layout its lower edge must meet the
    // screen's. On a screen 768 high it is given 767 and must end at 768.
    ASSERT_EQ(S_OK, CBar_Create(host, nullptr, 0, Screen().bottom - 1));
    HWND window = CBar_GetWindow(host);
    ASSERT_NE(nullptr, window);

    TestPlugin* plugin = Plugin(60, 20);
    plugin->Attach(host, 0, 0, nullptr);
    EXPECT_EQ(S_OK, CBar_AddPlugin(host, &plugin->record));
    // S_FALSE is a success code, so a caller testing with SUCCEEDED cannot tell a repeated add
    // from a real one.
    EXPECT_EQ(S_FALSE, CBar_AddPlugin(host, &plugin->record)) << "already there";
    // A sent layout message is finished when the call returns, so the checks that follow need no
    // wait. The posted one further down returns at once, and its result has to be waited for.
    EXPECT_EQ(0, CBar_SendMessage(host, HOST_MSG_LAYOUT, 0, 0));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(Screen().bottom, WindowRectOf(window).bottom);
    EXPECT_EQ(60, plugin->bounds.right - plugin->bounds.left);
    // This changes only the width the plugin wishes for; its bounds follow at the next layout.
    plugin->cx = 70;
    EXPECT_TRUE(CBar_PostMessage(host, HOST_MSG_LAYOUT, 0, 0));
    EXPECT_TRUE(WaitUntil([&] { return plugin->bounds.right - plugin->bounds.left == 70; }, 5000));

    EXPECT_EQ(S_OK, CBar_RemovePlugin(host, &plugin->record));
    EXPECT_EQ(S_FALSE, CBar_RemovePlugin(host, &plugin->record));
    plugin->Release();
    EXPECT_EQ(S_OK, CBar_Destroy(host));
    EXPECT_FALSE(IsWindow(window));
}

TEST(PluginKit, TheCHeaderAgreesWithTheCppHeader) {
    // Values are matched by position with kKitValues, so a new one must take the same place in
    // both arrays. A failure prints the index: value 9, for example, is the size of
    // ShellNotification. The sizes reveal structures that the two languages lay out differently.
    const long expected[] = {
        HOST_MSG_LAYOUT,
        PLUGIN_MSG_EDGE,
        PLUGIN_SIZE_FILL,
        WM_SHELL_NOTIFICATION,
        NOTIFY_CAT_TASKS,
        NOTIFY_CAT_TRAY,
        NOTIFY_EVT_CHANGED,
        NOTIFY_EVT_ADDED,
        NOTIFY_EVT_REMOVED,
        sizeof(ShellNotification),
        sizeof(LaunchNode),
        sizeof(TaskItem),
        sizeof(TrayIcon),
        sizeof(TrayNode),
        sizeof(PluginRecord),
        PLUGIN_MSG_DPICHANGED,
        CORVANE_CONTRACT_REVISION,
        WM_DPICHANGED,
        HOST_MSG_ORDER,
        PLUGIN_MSG_ROWS,
        NOTIFY_EVT_ATTENTION,
    };
    // This must stop the test, because the loop runs to kKitValueCount and would read past the end
    // of a shorter expected array.
    ASSERT_EQ(static_cast<int>(sizeof(expected) / sizeof(expected[0])), kKitValueCount);
    for (int i = 0; i < kKitValueCount; ++i) EXPECT_EQ(expected[i], kKitValues[i]) << "value " << i;
}

// The comment blocks both headers share (the notification table, what the
// lists hand out and Command takes, the exports and their answers, the
// revisions, the scale message, the right-click, what older SDKs lack):
// word for word the same in each, so that a C author reads what a C++
// author reads.
std::vector<std::string> HeaderLines(const char* relative) {
    std::string path = CORVANE_SOURCE_DIR;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Wine's drive for /
    path += "/";
    path += relative;
    std::vector<std::string> lines;
    // A file that cannot be opened gives an empty list, which the calling test asserts against.
    // Binary mode leaves line ends as they are, so both CR and LF are stripped below.
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return lines;
    char line[512];
    // A line longer than 511 characters would arrive as several entries.
    while (fgets(line, sizeof(line), file) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    fclose(file);
    return lines;
}

// A comment block's text, without its marks: "// " lines (C++), or a
// "/* ... */" block whose lines go on with " * " (C).
std::string CommentBlock(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i) {
        // Searching backwards from position 0 can match only at the line's start, so an indented
        // comment or a mention in mid-line is not taken. The first match wins.
        const bool cpp = lines[i].rfind("// " + start, 0) == 0;
        if (!cpp && lines[i].rfind("/* " + start, 0) != 0) continue;
        std::string block;
        for (size_t j = i; j < lines.size(); ++j) {
            std::string text = lines[j];
            if (cpp) {
                if (text.rfind("//", 0) != 0) break;
                // The length check keeps substr from throwing on a bare "//", which stands for an
                // empty line.
                text = text.size() > 2 ? text.substr(3) : "";
            } else {
                const bool last = text.size() >= 2 && text.compare(text.size() - 2, 2, "*/") == 0;
                if (last) text = text.substr(0, text.size() - 2);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                text = text.size() > 2 ? text.substr(3) : "";
                block += text + "\n";
                if (last) break;
                continue;
            }
            block += text + "\n";
        }
        return block;
    }
    return "";
}

TEST(PluginKit, BothHeadersSayTheSame) {
    std::vector<std::string> cpp = HeaderLines("kit/shell_api.h");
    std::vector<std::string> c = HeaderLines("kit/corvane_plugin.h");
    ASSERT_FALSE(cpp.empty());
    ASSERT_FALSE(c.empty());
    // Each entry is how a block's first line begins, so rewording that line in the headers means
    // changing it here too.
    const char* blocks[] = {
        "Every notification the shell sends",
        "The lists GetShellList hands out",
        "Functions corvane.exe exports to plugins",
        "Revisions.",
        "Sent to every plugin of a bar (its HandleMessage) when",
        "The bar passes WM_CONTEXTMENU",
        "What mingw-w64's and older SDKs' headers may leave out",
        "The task list's additions and changes",
        "The TaskItem or TrayIcon a notification is about",
        "Every plugin in a bar has a key of its own",
        "Sent by the shell to a bar (its SendMessage) when the order",
        "Sent to every plugin of a bar (its HandleMessage) after its first layout",
        "The exports, declared for a plugin linked with",
    };
    for (const char* start : blocks) {
        SCOPED_TRACE(start);
        std::string inCpp = CommentBlock(cpp, start);
        // Without this check, a block absent from both headers would compare equal as two empty
        // strings.
        EXPECT_NE("", inCpp);
        EXPECT_EQ(inCpp, CommentBlock(c, start));
    }
    // The exports' S_FALSE answers are in the block both share.
    std::string exports = CommentBlock(c, "Functions corvane.exe exports to plugins");
    // The run of spaces is part of the searched text, so realigning the table's columns makes this
    // fail.
    EXPECT_NE(std::string::npos, exports.find("ShellUnloadPlugin(plugin)               S_FALSE"));
    EXPECT_NE(std::string::npos, exports.find("ShellCloseHost(host)                    S_FALSE"));
}

// Both headers' NotificationEntry read every row of both messages' tables
// alike: the change message's data is the TaskItem itself, where
// WM_SHELL_NOTIFICATION's TASKS CHANGED holds a cell with its address.
TEST(PluginKit, NotificationEntryReadsEachRowAlikeInBothHeaders) {
    // The number is known only at run time, but registering the same string again in the session
    // yields the same one, so the test and both headers can agree on it.
    const UINT change = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
    ASSERT_NE(0u, change);
    TaskItem task = {};
    TaskItem* taskCell = &task;
    TrayIcon icon = {};
    TrayIcon* iconCell = &icon;
    TrayNode node = {0, &icon, nullptr};
    const UINT shell = WM_SHELL_NOTIFICATION;
    // The first five rows cover the shapes data can take: a cell holding the address, the item
    // itself, or a list node. The remaining shell rows expect null for an unlisted pair, an
    // unknown category or null data. TASKS REMOVED gives the task under the shell message but null
    // under the change message, so the message has to be looked at before the event.
    struct Row {
        UINT message, category, event;
        void* data;
        void* expected;
    } rows[] = {
        {shell, NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, &taskCell, &task},
        {shell, NOTIFY_CAT_TASKS, NOTIFY_EVT_REMOVED, &task, &task},
        {shell, NOTIFY_CAT_TRAY, NOTIFY_EVT_ADDED, &node, &icon},
        {shell, NOTIFY_CAT_TRAY, NOTIFY_EVT_CHANGED, &icon, &icon},
        {shell, NOTIFY_CAT_TRAY, NOTIFY_EVT_REMOVED, &iconCell, &icon},
        {shell, NOTIFY_CAT_TASKS, NOTIFY_EVT_ADDED, &task, nullptr},
        {shell, 8, NOTIFY_EVT_CHANGED, &task, nullptr},
        {shell, NOTIFY_CAT_TRAY, NOTIFY_EVT_CHANGED, nullptr, nullptr},
        {change, NOTIFY_CAT_TASKS, NOTIFY_EVT_ADDED, &task, &task},
        {change, NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, &task, &task},
        {change, NOTIFY_CAT_TASKS, NOTIFY_EVT_ATTENTION, &task, &task},
        {change, NOTIFY_CAT_TASKS, NOTIFY_EVT_REMOVED, &task, nullptr},
        {change, NOTIFY_CAT_TRAY, NOTIFY_EVT_CHANGED, &icon, nullptr},
        {change, NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, nullptr, nullptr},
        {WM_USER + 77, NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, &task, nullptr},
    };
    for (const Row& row : rows) {
        ShellNotification note = {row.category, row.event, 0, row.data};
        SCOPED_TRACE(testing::Message() << row.message << ": " << row.category << "/" << row.event);
        EXPECT_EQ(row.expected, NotificationEntry(row.message, &note));
        EXPECT_EQ(row.expected, CNotificationEntry(row.message, &note));
    }
}

}  // namespace
