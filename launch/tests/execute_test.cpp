// Running nodes and finding top-level folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string.h>

#include "core/service_slots.h"
#include "launch/tests/launch_fixture.h"
#include "platform/brisel.h"
#include "tests/support/message_box.h"
#include "tests/support/wait.h"

namespace {

// A message that runs the node, and how the node reaches the program.
struct RunRow {
    const char* label;
    UINT message;
    bool throughShortcut;  // a scanned shortcut, else a node naming the program
};

// GoogleTest finds this overload by argument type and uses it wherever it prints a row. Without it
// a failure would show the struct as raw bytes.
void PrintTo(const RunRow& row, std::ostream* os) {
    *os << row.label;
}

class LaunchExecuteRuns : public ::testing::TestWithParam<RunRow> {};

// Runs a real program end to end. The row's label travels in the arguments and must come back in
// the mark file, so for "ShortcutOnCommand" the file has to read "ran ShortcutOnCommand". That
// shows both that the program started and that its arguments arrived.
TEST_P(LaunchExecuteRuns, StartsTheProgramWhichLeavesItsMark) {
    const RunRow& row = GetParam();
    TempFolder folder, marks;
    std::string mark = marks / "ran";
    // The mark's path is quoted because a temporary folder's path may contain spaces, which would
    // otherwise split it into several arguments.
    std::string arguments = "\"" + mark + "\" ran " + row.label;
    MakeShortcut(folder / "Mark.lnk", MarkProgram(), arguments);
    LaunchValues values;
    values.Set("Programs", folder.Path());
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());

    LaunchNode* programs = nullptr;
    ASSERT_EQ(S_OK, manager->Find("Programs", &programs));
    LaunchNode* node = Child(programs, "Mark");
    ASSERT_NE(nullptr, node);
    // A named copy keeps the characters alive: the node below borrows the pointer, so a temporary
    // string would leave it dangling before Execute runs.
    std::string program = MarkProgram();
    // Zeroed first, so every field not set here is null or 0. The node lives on the stack and
    // borrows its strings; the casts are needed because its fields are not const, and it is never
    // linked into the manager's tree.
    LaunchNode direct = {};
    direct.name = const_cast<char*>("Mark");
    direct.path = const_cast<char*>(program.c_str());
    direct.arguments = const_cast<char*>(arguments.c_str());

    EXPECT_EQ(S_OK, manager->Execute(row.throughShortcut ? node : &direct, row.message));
    std::string content;
    // Execute returns without waiting for the program to finish, so the mark has to be waited for.
    // The assertion stops the test here if none comes, since the content would then mean nothing.
    ASSERT_TRUE(WaitForMark(mark, &content));
    EXPECT_EQ(std::string("ran ") + row.label, content);
}

INSTANTIATE_TEST_SUITE_P(Rows, LaunchExecuteRuns,
                         ::testing::Values(RunRow{"ShortcutOnLeftButtonUp", WM_LBUTTONUP, true},
                                           RunRow{"ShortcutOnCommand", WM_COMMAND, true},
                                           RunRow{"ShortcutOnHotkey", WM_HOTKEY, true},
                                           RunRow{"ProgramWithArguments", WM_LBUTTONUP, false}),
                         [](const ::testing::TestParamInfo<RunRow>& info) {
                             // The label becomes part of the test's name, so it must be unique
                             // among the rows and made of letters, digits or underscores.
                             return info.param.label;
                         });

class LaunchExecuteIgnores : public ::testing::TestWithParam<UINT> {};

// E_NOTIMPL marks a message that Execute does not act on, as distinct from E_FAIL for a node it
// cannot start. The recorder must stay empty, so the platform is not even asked.
TEST_P(LaunchExecuteIgnores, OtherMessagesStartNothing) {
    LaunchValues values;
    values.Set("Drives", "");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* drives = nullptr;
    ASSERT_EQ(S_OK, manager->Find("Drives", &drives));
    ExecuteRecorder recorder;
    EXPECT_EQ(E_NOTIMPL, manager->Execute(drives->firstChild, GetParam()));
    // The message is judged before the node: a null node with one of these messages still answers
    // E_NOTIMPL, while with WM_LBUTTONUP it answers E_FAIL, as NodeWithoutPathOrNoNodeFails
    // expects.
    EXPECT_EQ(E_NOTIMPL, manager->Execute(nullptr, GetParam()));
    EXPECT_TRUE(recorder.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Messages, LaunchExecuteIgnores,
                         ::testing::Values(WM_RBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK,
                                           WM_MBUTTONUP, WM_NULL, WM_SYSCOMMAND),
                         [](const ::testing::TestParamInfo<UINT>& info) {
                             // UINT values carry no label, so the number makes the name unique:
                             // WM_RBUTTONUP is 0x0205, which gives "Message517".
                             return "Message" + std::to_string(info.param);
                         });

// The record handed to the platform for each kind of node.
enum class Kind { MyComputer, FirstDrive, ControlPanel, Printers, Shortcut, Path };
struct RecordRow {
    const char* label;
    Kind kind;
    const char* path;  // for Kind::Path
    bool explorer;     // "explorer.exe" with the path as parameters
};

void PrintTo(const RecordRow& row, std::ostream* os) {
    *os << row.label;
}

class LaunchExecuteRecord : public ::testing::TestWithParam<RecordRow> {};

// Checks the whole record without starting anything. The node comes either from the scanned tree
// or from the hand-built one, and the expectations are read from that node, so one set of checks
// serves all the rows.
TEST_P(LaunchExecuteRecord, FillsTheRecord) {
    const RecordRow& row = GetParam();
    TempFolder folder;
    MakeShortcut(folder / "Mark.lnk", MarkProgram(), "x");
    LaunchValues values;
    values.Set("Drives", "standard");
    values.Set("Settings", "");
    values.Set("Programs", folder.Path());
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* drives = manager.TopLevel("Drives");
    LaunchNode* settings = manager.TopLevel("Settings");
    // The switch below follows these pointers without checking them. Drives needs two children,
    // because the first is My Computer and the second is the first drive.
    ASSERT_TRUE(drives && settings && drives->firstChild && drives->firstChild->next);
    LaunchNode other = {};
    other.name = const_cast<char*>("Other");
    other.path = const_cast<char*>(row.path);
    // Present so that the two forms can be told apart: "C:\Windows" must pass "--flag" on as its
    // parameters, while "7:\" must drop it and pass its own path instead.
    other.arguments = const_cast<char*>("--flag");
    LaunchNode* node = nullptr;
    switch (row.kind) {
        case Kind::MyComputer:
            node = drives->firstChild;
            break;
        case Kind::FirstDrive:
            node = drives->firstChild->next;
            break;
        case Kind::ControlPanel:
            node = settings->firstChild;
            break;
        case Kind::Printers:
            // Left out under Wine: the node the platform's tree holds.
            node = settings->firstChild->next;
            if (node == nullptr) {
                other.name = const_cast<char*>("Printers");
                other.path = const_cast<char*>("explorer.exe");
                other.arguments = const_cast<char*>(
                    "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{2227A280-3AEA-1069-A2DE-08002B30309D}");
                node = &other;
            }
            break;
        case Kind::Shortcut:
            node = Child(manager.TopLevel("Programs"), "Mark");
            break;
        case Kind::Path:
            node = &other;
            break;
    }
    // Catches a shortcut or a settings entry that the scan did not produce, before the node is
    // dereferenced.
    ASSERT_NE(nullptr, node);

    ExecuteRecorder recorder;
    EXPECT_EQ(S_OK, manager->Execute(node, WM_LBUTTONUP));
    ASSERT_EQ(1u, recorder.Calls().size());
    const ExecuteRecord& call = recorder.Calls()[0];
    // This is the size of the 32-bit ANSI structure, 15 fields of 4 bytes each. A 64-bit build
    // would have another size, so the expectation holds for 32-bit builds.
    EXPECT_EQ(60u, call.info.cbSize);
    // Compared as a whole, not as a bit test: the flag that suppresses error dialogs must be set
    // and no other may be, which agrees with the null item list and class below.
    EXPECT_EQ(static_cast<ULONG>(SEE_MASK_FLAG_NO_UI), call.info.fMask);
    EXPECT_EQ(manager.Owner(), call.info.hwnd);
    EXPECT_EQ("open", call.verb);
    EXPECT_FALSE(call.hasDirectory);
    EXPECT_EQ(SW_SHOWNORMAL, call.info.nShow);
    EXPECT_EQ(nullptr, call.info.lpIDList);
    EXPECT_EQ(nullptr, call.info.lpClass);
    if (row.explorer) {
        EXPECT_EQ("explorer.exe", call.file);
        // A drive root moves from the file to the parameters: for "7:\" the file is explorer.exe
        // and the parameters are "7:\". Any arguments on the node are not used.
        EXPECT_EQ(node->path, call.parameters);
    } else {
        EXPECT_EQ(node->path, call.file);
        // Presence is checked apart from content, so a node with null arguments must yield no
        // parameters at all, not an empty string.
        EXPECT_EQ(node->arguments != nullptr, call.hasParameters);
        if (node->arguments) {
            EXPECT_EQ(node->arguments, call.parameters);
        }
    }
}

// The Path rows mark the edges of the drive-root rule. "7:\" counts as a root although 7 is no
// letter; "C:" is too short, "C:/" ends in the wrong slash and "C:\Windows" is too long, so these
// three are passed as the file itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchExecuteRecord,
    ::testing::Values(RecordRow{"MyComputer", Kind::MyComputer, nullptr, false},
                      RecordRow{"DriveRoot", Kind::FirstDrive, nullptr, true},
                      RecordRow{"ControlPanel", Kind::ControlPanel, nullptr, false},
                      RecordRow{"Printers", Kind::Printers, nullptr, false},
                      RecordRow{"ScannedShortcutNoParameters", Kind::Shortcut, nullptr, false},
                      RecordRow{"RootOfAnyLetter", Kind::Path, "7:\\", true},
                      RecordRow{"LongerThanARoot", Kind::Path, "C:\\Windows", false},
                      RecordRow{"RootWithoutBackslash", Kind::Path, "C:", false},
                      RecordRow{"RootWithSlash", Kind::Path, "C:/", false},
                      RecordRow{"Relative", Kind::Path, "notepad.exe", false}),
    [](const ::testing::TestParamInfo<RecordRow>& info) { return info.param.label; });

// The instance value the platform leaves in the record decides the answer.
struct InstanceRow {
    INT_PTR instance;
    HRESULT answer;
};

void PrintTo(const InstanceRow& row, std::ostream* os) {
    *os << row.instance;
}

class LaunchExecuteInstance : public ::testing::TestWithParam<InstanceRow> {};

TEST_P(LaunchExecuteInstance, AboveThirtyTwoIsStarted) {
    // Start is not called here: Execute works from the node it is given and needs no tree.
    StartedManager manager;
    LaunchNode node = {};
    node.name = const_cast<char*>("Item");
    node.path = const_cast<char*>("C:\\item.exe");
    // The recorder plays the platform's part and leaves this value as the record's instance, so
    // the path above need not exist.
    ExecuteRecorder recorder(GetParam().instance);
    EXPECT_EQ(GetParam().answer, manager->Execute(&node, WM_COMMAND));
}

// 32 and 33 sit on either side of the limit. The row with -1 requires a signed comparison: read as
// unsigned it would be far above 32 and count as started.
INSTANTIATE_TEST_SUITE_P(Rows, LaunchExecuteInstance,
                         ::testing::Values(InstanceRow{33, S_OK}, InstanceRow{42, S_OK},
                                           InstanceRow{32, E_FAIL}, InstanceRow{2, E_FAIL},
                                           InstanceRow{0, E_FAIL}, InstanceRow{-1, E_FAIL}));

// Uses messages that do run nodes, so E_FAIL here comes from the node and not from the message.
// The top-level folders themselves cannot be run, and the empty recorder shows that the refusal
// comes before any call to the platform.
TEST(LaunchExecute, NodeWithoutPathOrNoNodeFails) {
    LaunchValues values;
    values.Set("Drives", "");
    values.Set("Unset", "");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    ExecuteRecorder recorder;
    EXPECT_EQ(E_FAIL, manager->Execute(nullptr, WM_LBUTTONUP));
    EXPECT_EQ(E_FAIL, manager->Execute(manager.TopLevel("Drives"), WM_LBUTTONUP));
    EXPECT_EQ(E_FAIL, manager->Execute(manager.TopLevel("Unset"), WM_COMMAND));
    EXPECT_TRUE(recorder.Calls().empty());
}

// What cannot be opened fails quietly: no dialog from the platform.
class LaunchExecuteCannotOpen : public ::testing::TestWithParam<const char*> {};

// No recorder is used, so the real platform call is made and fails for real. One path names a
// missing program, one a missing folder, and one an existing file whose extension has no program.
TEST_P(LaunchExecuteCannotOpen, AnswersFailAndShowsNoDialogAndLeavesTheReason) {
    TempFolder folder;
    MakeFile(folder / "data.zzqq", "no program opens this");
    std::string path = folder / GetParam();
    StartedManager manager;
    LaunchNode node = {};
    node.name = const_cast<char*>("Broken");
    node.path = const_cast<char*>(path.c_str());
    MessageBoxAnswerer answerer;
    // Cleared after all the setup and right before the call, so a nonzero value afterwards was
    // left by Execute and not by an earlier step. Anything inserted between the call and the check
    // could overwrite it.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(E_FAIL, manager->Execute(&node, WM_LBUTTONUP));
    // The platform's reason stays for the caller to show.
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // An absence cannot be waited for, so the test watches this process for a fixed time. This
    // must come after GetLastError, as it may change the error.
    EXPECT_TRUE(NoMessageBoxAppears(GetCurrentProcessId(), 1500));
    EXPECT_TRUE(answerer.Stop().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, LaunchExecuteCannotOpen,
                         ::testing::Values("missing.exe", "missing\\folder", "data.zzqq"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names allow no dots or backslashes, so "missing\folder"
                             // becomes "missing_folder". The cast matters because isalnum is
                             // undefined for negative char values.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Find over a tree with a scanned folder, an empty one, the drives and the
// settings, plus nodes added by hand where the registry cannot make them.
struct FindRow {
    const char* label;
    const char* query;
    // Spelled as the tree holds it, not as queried: the query "programs" must give "Programs".
    const char* found;  // the top-level name found, or null for E_FAIL
};

void PrintTo(const FindRow& row, std::ostream* os) {
    *os << row.label;
}

class LaunchFind : public ::testing::TestWithParam<FindRow> {};

// Made as the tree makes its nodes (a LaunchNodeW), which it frees with it.
LaunchNode* HandMade(const char* name, LONG isFolder, bool withChild) {
    LaunchNode* node = &(new LaunchNodeW())->node;
    // The name is allocated and does not point at the literal, because the tree that takes the
    // node over also frees it.
    node->name = AllocString(name);
    node->isFolder = isFolder;
    if (withChild) {
        node->firstChild = &(new LaunchNodeW())->node;
        node->firstChild->name = AllocString("child");
    }
    return node;
}

// Find must match the whole name without regard to case, look at the top level alone, and accept a
// node only if isFolder is 1 and it has children.
TEST_P(LaunchFind, FindsTopLevelFoldersWithChildren) {
    const FindRow& row = GetParam();
    TempFolder folder;
    MakeFolder(folder / "Sub");
    MakeFile(folder / "Sub\\Inner.txt");
    MakeFile(folder / "File.txt");
    LaunchValues values;
    values.Set("Programs", folder.Path());
    values.Set("Empty", "");
    values.Set("Twin", "");
    values.Set("Drives", "standard");
    values.Set("Settings", "");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    // After the registry's folders: a later "TWIN" that would qualify, a
    // plain item with a child, and a node whose isFolder is not exactly 1.
    LaunchNode* last = manager->TopLevel();
    while (last->next) last = last->next;
    // The registry's "Twin" comes earlier and has no children. The query "twin" must stop at that
    // first match and fail, rather than go on to this one.
    last->next = HandMade("TWIN", 1, true);
    // last still points at the registry's final node, so each added node hangs one step further
    // along the chain; reordering these lines would follow a null pointer.
    last->next->next = HandMade("Item", 0, true);
    last->next->next->next = HandMade("Odd", 2, true);
    last->next->next->next->next = HandMade("Later", 1, true);

    // A deliberately invalid pointer, never dereferenced: finding null in it after a failure
    // proves that Find wrote to the slot.
    LaunchNode* node = reinterpret_cast<LaunchNode*>(0x1);
    HRESULT answer = manager->Find(row.query, &node);
    if (row.found) {
        EXPECT_EQ(S_OK, answer);
        ASSERT_NE(nullptr, node);
        EXPECT_STREQ(row.found, node->name);
        // The same object, not just an equal name, so a copy or a namesake would be noticed.
        EXPECT_EQ(manager.TopLevel(row.found), node);
    } else {
        EXPECT_EQ(E_FAIL, answer);
        EXPECT_EQ(nullptr, node);
    }
}

// "Program" and "Programs " show that neither a prefix nor a trailing space matches. "Sub" exists
// but one level down, and "later" proves that the walk passes the unsuitable nodes before it.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchFind,
    ::testing::Values(
        FindRow{"Exact", "Programs", "Programs"}, FindRow{"Lower", "programs", "Programs"},
        FindRow{"Upper", "PROGRAMS", "Programs"}, FindRow{"Mixed", "pRoGrAmS", "Programs"},
        FindRow{"Prefix", "Program", nullptr}, FindRow{"Longer", "Programs ", nullptr},
        FindRow{"EmptyFolder", "Empty", nullptr},
        FindRow{"EmptyFolderFirstDecides", "twin", nullptr},
        FindRow{"ScannedSubfolder", "Sub", nullptr}, FindRow{"ScannedFile", "File", nullptr},
        FindRow{"DrivesThroughMyComputer", "DRIVES", "Drives"},
        FindRow{"Settings", "settings", "Settings"}, FindRow{"PlainItem", "Item", nullptr},
        FindRow{"FolderFlagNotOne", "Odd", nullptr},
        FindRow{"AfterHandMadeNodes", "later", "Later"}, FindRow{"NoSuchName", "Nothing", nullptr},
        FindRow{"EmptyName", "", nullptr}),
    [](const ::testing::TestParamInfo<FindRow>& info) { return info.param.label; });

TEST(LaunchFindArguments, NullNameOrSlotIsInvalid) {
    LaunchValues values;
    values.Set("Drives", "");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* node = reinterpret_cast<LaunchNode*>(0x1);
    // A null name is refused, yet the slot is still cleared, so a caller who ignores the answer
    // does not keep a stale pointer.
    EXPECT_EQ(E_INVALIDARG, manager->Find(nullptr, &node));
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(E_INVALIDARG, manager->Find("Drives", nullptr));
    ASSERT_EQ(S_OK, manager->Find("Drives", &node));
    EXPECT_STREQ("My Computer", node->firstChild->name);
}

TEST(LaunchSlot, ShellLaunchManagerIsTheSlotsObject) {
    ShellService* service = NewLaunchManager();
    ASSERT_NE(nullptr, service);
    SetServiceSlot(SLOT_LAUNCH, service);
    LaunchManager* manager = ShellLaunchManager();
    // Both sides go through void pointers so that raw addresses are compared; a comparison of
    // related class pointers would let the compiler adjust one of them and hide an offset.
    EXPECT_EQ(static_cast<void*>(service), static_cast<void*>(manager));
    // This implicit conversion shifts the pointer to the ShellTree part of the object. Passing one
    // interface's address as the other through a void pointer would therefore be wrong.
    ShellTree* tree = manager;
    EXPECT_NE(static_cast<void*>(tree), static_cast<void*>(service)) << "the second interface";
    // Emptied before Stop, so the slot no longer hands out an object that has been stopped. Stop
    // is still called through the test's own pointer.
    SetServiceSlot(SLOT_LAUNCH, nullptr);
    EXPECT_EQ(nullptr, ShellLaunchManager());
    EXPECT_EQ(S_OK, service->Stop());
}

// Under Wine, explorer.exe opens no namespace folder: Control Panel runs
// Wine's control.exe, My Computer Wine's file manager at the drives (not at
// the shell's own folder), and Printers, which nothing here opens, is left
// out.
struct WineTargetRow {
    const char* folder;
    const char* item;
    const char* windowClass;  // of the program's window, or null
    const char* title;        // of the program's window, or null
    bool opens;
};

void PrintTo(const WineTargetRow& row, std::ostream* os) {
    *os << row.item;
}

class LaunchExecuteUnderWine : public ::testing::TestWithParam<WineTargetRow> {};

TEST_P(LaunchExecuteUnderWine, NamespaceFoldersOpenWinesOwnPrograms) {
    const WineTargetRow& row = GetParam();
    LaunchValues values;
    values.Set("Settings", "standard");
    values.Set("Drives", "standard");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* node = Child(manager.TopLevel(row.folder), row.item);
    // The missing node is the expected result for such a row, so the test ends before anything is
    // run.
    if (!row.opens) {
        EXPECT_EQ(nullptr, node) << row.item << " is left out where nothing opens it";
        return;
    }
    ASSERT_NE(nullptr, node);
    // The node is as on the platform: explorer.exe with the namespace path.
    EXPECT_STREQ("explorer.exe", node->path);
    ASSERT_NE(nullptr, node->arguments);
    // Only the first three characters are compared, enough to tell a namespace path from an
    // ordinary one without fixing which folder it names.
    EXPECT_EQ(0, strncmp(node->arguments, "::{", 3));
    EXPECT_EQ(S_OK, manager->Execute(node, WM_COMMAND));
    HWND window = nullptr;
    // The lambda stores the handle as it polls, so the window is ready for the cleanup below. A
    // null class or title matches any window in FindWindowA. The check does not abort the test, so
    // the cleanup is reached either way.
    EXPECT_TRUE(WaitUntil([&] { return (window = FindWindowA(row.windowClass, row.title)) != nullptr; }))
        << "no window of " << row.item;
    // Stays 0 if no window appeared. OpenProcess fails for process 0, so the cleanup is then
    // skipped.
    DWORD process = 0;
    if (window != nullptr) GetWindowThreadProcessId(window, &process);
    if (HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process)) {
        TerminateProcess(handle, 0);
        // TerminateProcess returns before the process is gone, so the test waits up to five
        // seconds for its end; otherwise a window left open could satisfy a later search. The wait
        // is why SYNCHRONIZE was asked for.
        WaitForSingleObject(handle, 5000);
        CloseHandle(handle);
    }
}

INSTANTIATE_TEST_SUITE_P(Items, LaunchExecuteUnderWine,
                         ::testing::Values(
                             WineTargetRow{"Settings", "Control Panel", nullptr, "Wine Control Panel", true},
                             WineTargetRow{"Drives", "My Computer", "WFS_Frame", "Wine File Manager - [C:\\]", true},
                             WineTargetRow{"Settings", "Printers", nullptr, nullptr, false}),
                         [](const ::testing::TestParamInfo<WineTargetRow>& info) {
                             std::string name = info.param.item;
                             // remove only moves the kept characters forward; erase then cuts the
                             // leftover tail, turning "Control Panel" into "ControlPanel", since
                             // test names may not hold spaces.
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}  // namespace
