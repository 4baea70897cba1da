// Building the launch tree from real registry values and real folders.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <ostream>

#include "core/result.h"
#include "core/scoped.h"
#include "core/config_map.h"
#include "launch/shell_execute_seam.h"
#include "launch/tests/launch_fixture.h"
#include "platform/brisel.h"
#include "tests/support/alloc_faults.h"

namespace {

using Names = std::vector<std::string>;

// The settings items: Printers only where something opens it (not Wine).
Names SettingsItems() {
    // Under Wine the list is one item long. The settings rows and the allocation-fault skip below
    // take their expected count from here, so AddSettings has to leave out Printers under the same
    // condition.
    if (LaunchUnderWine()) return {"Control Panel"};
    return {"Control Panel", "Printers"};
}

// A fixture folder with every kind of entry the scan treats differently.
//   Notepad.lnk  Read.me.txt  Readme.txt  Readme.doc  .profile  Hidden.txt (hidden)
//   Old.Tools\  Tool.txt  Sub\Deep.txt      Secret\ (hidden) Inside.txt   .git\ Config
struct FixtureFolder {
    // The constructor fills this folder. Its entries pair up a case to keep with a case to drop,
    // so a name list that matches also shows what was left out.
    TempFolder root;
    FixtureFolder() {
        MakeShortcut(root / "Notepad.lnk", MarkProgram());
        MakeFile(root / "Read.me.txt");
        MakeFile(root / "Readme.txt");
        MakeFile(root / "Readme.doc");
        MakeFile(root / ".profile");
        // The file is made first because the hidden attribute can only be set on something that
        // exists.
        MakeFile(root / "Hidden.txt");
        MakeHidden(root / "Hidden.txt");
        MakeFolder(root / "Old.Tools");
        MakeFile(root / "Old.Tools\\Tool.txt");
        MakeFolder(root / "Old.Tools\\Sub");
        MakeFile(root / "Old.Tools\\Sub\\Deep.txt");
        MakeFolder(root / "Secret");
        MakeFile(root / "Secret\\Inside.txt");
        // Inside.txt is not hidden itself, so its absence from the expected lists shows that the
        // scan never enters a hidden folder.
        MakeHidden(root / "Secret");
        // Nothing here sets the hidden attribute on .git, so its leading dot has to be what keeps
        // it out.
        MakeFolder(root / ".git");
        MakeFile(root / ".git\\Config");
    }
    // The two Readme files in the order the scan meets them.
    Names ReadmeScanOrder() const {
        // The prefix test needs the name to start with "Readme.", which Readme.txt and Readme.doc
        // do and Read.me.txt does not, since its fifth character is a dot. The result holds full
        // paths, ready to compare with a node's path.
        Names order;
        for (const std::string& name : FolderOrder(root.Path()))
            if (name.rfind("Readme.", 0) == 0) order.push_back(root / name);
        return order;
    }
};

// A trailing slash marks a folder, and folders come first. Only the last extension is cut:
// Read.me.txt shows as Read.me and Old.Tools as Old. The two Readme files differ only by
// extension, so they give two equal names.
const Names kRecursive = {"Old/", "Notepad", "Read.me", "Readme", "Readme"};
// A flat scan leaves the folder Old.Tools out altogether instead of showing it without children.
const Names kFlat = {"Notepad", "Read.me", "Readme", "Readme"};

// One Launch value and the top-level folder it gives.
enum class Data { Fixture, Standard, Empty };
// One case of FillTopLevel: the value's name and the kind of text stored in it together decide the
// path and the children.
struct ValueRow {
    const char* label;
    const char* name;
    Data data;
    Names children;  // of the top-level folder; empty: no children
};

// GoogleTest finds this through the argument's namespace and prints the label for a failing row
// instead of the struct's raw bytes.
void PrintTo(const ValueRow& row, std::ostream* os) {
    *os << row.label;
}

class LaunchValue : public ::testing::TestWithParam<ValueRow> {};

TEST_P(LaunchValue, GivesItsTopLevelFolder) {
    const ValueRow& row = GetParam();
    FixtureFolder fixture;
    LaunchValues values;
    // "Standard" is spelled with a capital, so the row also needs the keyword matched in any
    // letter case. Tools has no standard folder, so its text is replaced by the empty one and the
    // row ends like ToolsEmpty.
    values.Set(row.name, row.data == Data::Fixture    ? fixture.root.Path()
                         : row.data == Data::Standard ? "Standard"
                                                      : "");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());

    std::vector<LaunchNode*> top = Siblings(manager->TopLevel());
    ASSERT_EQ(1u, top.size());
    LaunchNode* folder = top[0];
    EXPECT_STREQ(row.name, folder->name);
    EXPECT_EQ(1, folder->isFolder);
    // Only the name is handed to Add for a top-level folder. The other fields stay zero from the
    // zero-filled node, because icons and hotkeys belong to scanned entries.
    EXPECT_EQ(nullptr, folder->arguments);
    EXPECT_EQ(nullptr, folder->largeIcon);
    EXPECT_EQ(nullptr, folder->smallIcon);
    EXPECT_EQ(0u, folder->hotkeyKey);
    // A path is stored only when text is left after the "standard" replacement. For empty text
    // FillTopLevel returns before it allocates one.
    if (row.data == Data::Fixture) {
        ASSERT_NE(nullptr, folder->path);
        EXPECT_EQ(fixture.root.Path(), folder->path);
    } else {
        EXPECT_EQ(nullptr, folder->path);
    }
    EXPECT_EQ(row.children, ChildNames(folder));
}

// Started guards against matching Start by prefix, and sTART against an exact-case match. Drives
// and Settings get their built-in items only when their text is empty; with a folder path they are
// scanned like any other name.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchValue,
    ::testing::Values(ValueRow{"ToolsFolder", "Tools", Data::Fixture, kRecursive},
                      ValueRow{"ToolsStandard", "Tools", Data::Standard, {}},
                      ValueRow{"ToolsEmpty", "Tools", Data::Empty, {}},
                      ValueRow{"StartFlat", "Start", Data::Fixture, kFlat},
                      ValueRow{"StartAnyCaseFlat", "sTART", Data::Fixture, kFlat},
                      ValueRow{"CommonStartFlat", "Common Start", Data::Fixture, kFlat},
                      ValueRow{"StartedNotFlat", "Started", Data::Fixture, kRecursive},
                      ValueRow{"DrivesFolderScanned", "Drives", Data::Fixture, kRecursive},
                      ValueRow{"SettingsFolderScanned", "Settings", Data::Fixture, kRecursive},
                      ValueRow{
                          "SettingsEmpty", "Settings", Data::Empty, SettingsItems()}),
    [](const ::testing::TestParamInfo<ValueRow>& info) { return info.param.label; });

TEST(LaunchScan, NamesPathsKindsAndIconsOfEveryEntry) {
    FixtureFolder fixture;
    LaunchValues values;
    values.Set("Tools", fixture.root.Path());
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* tools = manager.TopLevel("Tools");
    ASSERT_NE(nullptr, tools);

    // Rows are matched to nodes by index, so their order must be that of the list named all below.
    struct Expected {
        const char* name;
        std::string path;
        LONG isFolder;
    };
    LaunchNode* old = Child(tools, "Old");
    ASSERT_NE(nullptr, old);
    LaunchNode* sub = Child(old, "Sub");
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ((Names{"Sub/", "Tool"}), ChildNames(old));
    EXPECT_EQ((Names{"Deep"}), ChildNames(sub));

    // The scan order of the two Readme files depends on the file system, so it is read here, not
    // assumed. On equal names SortSiblings takes from the second half first: scanned as X, Y, they
    // split into X and Y and come out Y, X. So readmes[1] is expected before readmes[0].
    Names readmes = fixture.ReadmeScanOrder();
    ASSERT_EQ(2u, readmes.size());
    std::vector<LaunchNode*> nodes = Siblings(tools->firstChild);
    ASSERT_EQ(5u, nodes.size());
    // The five top-level nodes keep indexes 0 to 4; Sub, Tool and Deep are added as 5 to 7, which
    // makes the eight rows of the expected table.
    std::vector<LaunchNode*> all = nodes;
    all.push_back(sub);
    all.push_back(Child(old, "Tool"));
    all.push_back(sub->firstChild);
    const Expected expected[] = {
        {"Old", fixture.root / "Old.Tools", 1},
        {"Notepad", fixture.root / "Notepad.lnk", 0},
        {"Read.me", fixture.root / "Read.me.txt", 0},
        // Equal names come out in the reverse of the scan's order.
        {"Readme", readmes[1], 0},
        {"Readme", readmes[0], 0},
        {"Sub", fixture.root / "Old.Tools\\Sub", 1},
        {"Tool", fixture.root / "Old.Tools\\Tool.txt", 0},
        {"Deep", fixture.root / "Old.Tools\\Sub\\Deep.txt", 0},
    };
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        LaunchNode* node = all[i];
        EXPECT_STREQ(expected[i].name, node->name);
        ASSERT_NE(nullptr, node->path);
        EXPECT_EQ(expected[i].path, node->path);
        EXPECT_EQ(expected[i].isFolder, node->isFolder);
        EXPECT_EQ(nullptr, node->arguments);
        EXPECT_EQ(0u, node->hotkeyKey);
        // The icons the helper library gives for the same path.
        HICON large = nullptr, small = nullptr;
        // Only the presence of each icon is compared. This call gives the test its own handles,
        // which need not equal those the manager shares between nodes.
        GetIconForFile(expected[i].path.c_str(), &large, &small);
        EXPECT_EQ(large != nullptr, node->largeIcon != nullptr);
        EXPECT_EQ(small != nullptr, node->smallIcon != nullptr);
        // These two handles are the test's to destroy. The node's icons belong to the manager's
        // table and must not be destroyed here.
        if (large) DestroyIcon(large);
        if (small) DestroyIcon(small);
    }
    // The loop above would also pass if both sides had no icon, so the shortcut's icons are
    // required outright.
    EXPECT_NE(nullptr, nodes[1]->largeIcon) << "the shortcut has its icons";
    EXPECT_NE(nullptr, nodes[1]->smallIcon);
}

// The nine values the configuration check writes.
const char* const kDefaultNames[] = {"Common Programs", "Common Start", "Documents",
                                     "Drives",          "Favorites",    "Programs",
                                     "Quick Launch",    "Settings",     "Start"};

// Value names are compared without letter case, as the registry treats them. Passing the data
// through c_str ends the text at its first null, so a stored terminator does not become part of
// the path. A value that is not found gives the empty text.
std::string ReadFolderValue(HKEY root, const char* key, const char* value) {
    for (const RegistryValue& entry : ReadRegistryValues(root, key))
        if (lstrcmpiA(entry.name.c_str(), value) == 0) return entry.data.c_str();
    return "";
}

TEST(LaunchDefaults, NineTopLevelFoldersInEnumerationOrder) {
    LaunchValues values;
    // Drives and Settings have no standard folder either. The keyword turns into empty text for
    // them, and that is what selects their built-in items.
    for (const char* name : kDefaultNames) values.Set(name, "standard");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());

    Names names;
    for (LaunchNode* node : Siblings(manager->TopLevel())) {
        names.push_back(node->name);
        EXPECT_EQ(1, node->isFolder) << node->name;
        EXPECT_EQ(nullptr, node->largeIcon) << node->name;
    }
    Names enumerated;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kLaunchPath))
        enumerated.push_back(value.name);
    // The first comparison ties the tree to the registry's own enumeration. The second also pins
    // that enumeration to the alphabetical order of kDefaultNames, whatever order the values were
    // written in.
    EXPECT_EQ(enumerated, names);
    EXPECT_EQ(Names(std::begin(kDefaultNames), std::end(kDefaultNames)), names);

    // Start is the real start menu, without its subfolders (Programs among them).
    std::string startMenu = ReadFolderValue(HKEY_CURRENT_USER, kShellFoldersPath, "Start Menu");
    // With an empty path the checks on Start below would prove nothing, so the test stops here.
    ASSERT_FALSE(startMenu.empty());
    LaunchNode* start = manager.TopLevel("Start");
    ASSERT_NE(nullptr, start);
    ASSERT_NE(nullptr, start->path);
    EXPECT_EQ(startMenu, start->path);
    for (LaunchNode* child : Siblings(start->firstChild))
        EXPECT_EQ(0, child->isFolder) << child->name;
    // The loop above passes trivially for a start menu that holds no folders. This makes sure
    // there was at least one for the flat scan to drop.
    bool hasSubfolder = false;
    for (const std::string& name : FolderOrder(startMenu))
        hasSubfolder |=
            (GetFileAttributesA((startMenu + "\\" + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    EXPECT_TRUE(hasSubfolder) << "the start menu has subfolders to leave out";

    LaunchNode* drives = manager.TopLevel("Drives");
    ASSERT_NE(nullptr, drives);
    EXPECT_EQ(nullptr, drives->path);
    ASSERT_NE(nullptr, drives->firstChild);
    EXPECT_STREQ("My Computer", drives->firstChild->name);
    LaunchNode* settings = manager.TopLevel("Settings");
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(SettingsItems(), ChildNames(settings));
}

// Each standard folder: the platform value it reads, pointed at a fixture.
struct StandardRow {
    // Mirrors one row of the manager's table of standard folders, plus whether the name is scanned
    // flat.
    const char* name;
    HKEY root;
    const char* key;
    const char* value;
    bool flat;
};

void PrintTo(const StandardRow& row, std::ostream* os) {
    *os << row.name;
}

class StandardFolder : public ::testing::TestWithParam<StandardRow> {};

TEST_P(StandardFolder, ReadsItsPlatformValue) {
    const StandardRow& row = GetParam();
    FixtureFolder fixture;
    // The snapshot has to come before the write, while the key still holds the platform's own
    // value. Some rows lie under HKEY_LOCAL_MACHINE, where writing needs the rights for it; the
    // assertion ends the test if it fails.
    RegistrySnapshot platform(row.root, row.key);
    ASSERT_TRUE(SetRegistryString(row.root, row.key, row.value, fixture.root.Path()));
    LaunchValues values;
    // Upper case here, lower case in the next test: the keyword is matched with A to Z folded.
    values.Set(row.name, "STANDARD");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());

    LaunchNode* folder = manager.TopLevel(row.name);
    ASSERT_NE(nullptr, folder);
    ASSERT_NE(nullptr, folder->path);
    EXPECT_EQ(fixture.root.Path(), folder->path);
    EXPECT_EQ(row.flat ? kFlat : kRecursive, ChildNames(folder));
}

// ReadStandardFolder empties the text before it reads, so a value that is not there leaves it
// empty. None of these names has built-in items, so the folder keeps neither a path nor children.
TEST_P(StandardFolder, WithoutItsValueHasNoPath) {
    const StandardRow& row = GetParam();
    RegistrySnapshot platform(row.root, row.key);
    ScopedKey key;
    // The right to set values is enough to delete one. A key that does not exist is no problem,
    // since the value is then absent already.
    if (key.Open(row.root, row.key, KEY_SET_VALUE) == ERROR_SUCCESS) RegDeleteValueA(key, row.value);
    LaunchValues values;
    values.Set(row.name, "standard");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* folder = manager.TopLevel(row.name);
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(nullptr, folder->path);
    EXPECT_EQ(nullptr, folder->firstChild);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StandardFolder,
    ::testing::Values(
        StandardRow{"Start", HKEY_CURRENT_USER, kShellFoldersPath, "Start Menu", true},
        StandardRow{"Programs", HKEY_CURRENT_USER, kShellFoldersPath, "Programs", false},
        StandardRow{"Documents", HKEY_CURRENT_USER, kShellFoldersPath, "Recent", false},
        StandardRow{"Favorites", HKEY_CURRENT_USER, kShellFoldersPath, "Favorites", false},
        StandardRow{"Quick Launch", HKEY_CURRENT_USER, kMapGroupsPath, "Quick Launch", false},
        StandardRow{"Common Start", HKEY_LOCAL_MACHINE, kShellFoldersPath, "Common Start Menu",
                    true},
        StandardRow{"Common Programs", HKEY_LOCAL_MACHINE, kShellFoldersPath, "Common Programs",
                    false}),
    [](const ::testing::TestParamInfo<StandardRow>& info) {
        // GoogleTest allows only letters, digits and underscores in a parameter's name, so the
        // spaces are taken out: "Quick Launch" becomes QuickLaunch.
        std::string name = info.param.name;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

// The entries the scan should meet below a folder: not hidden, no dot names.
size_t CountEntries(const std::string& folder) {
    size_t count = 0;
    for (const std::string& name : FolderOrder(folder)) {
        std::string path = folder + "\\" + name;
        DWORD attributes = GetFileAttributesA(path.c_str());
        // Skipping before the recursion drops a hidden folder together with everything below it,
        // as the scan does.
        if (attributes & FILE_ATTRIBUTE_HIDDEN) continue;
        ++count;
        // A folder counts once for itself and once more for each entry counted below it, matching
        // a list of the whole tree.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) count += CountEntries(path);
    }
    return count;
}

bool IsShortcut(const LaunchNode* node) {
    // More than four characters are needed before the last four are compared. This keeps the
    // subtraction inside the text and does not count a bare ".lnk". For "a.lnk" the length is 5
    // and the comparison starts at index 1. The node must have a path.
    size_t length = strlen(node->path);
    return length > 4 && lstrcmpiA(node->path + length - 4, ".lnk") == 0;
}

// The prefix's own start menus, which nobody here wrote. A fresh prefix
// holds folders only (Programs, StartUp, Administrative Tools); every node,
// a shortcut or a folder, gets both icons.
TEST(LaunchScan, RealStartMenuScansWithIconsForEveryEntry) {
    // Start is not called: ScanFolder works on a node the test supplies, apart from the manager's
    // own tree.
    StartedManager manager;
    for (auto [root, value] : {std::pair{HKEY_CURRENT_USER, "Start Menu"},
                               std::pair{HKEY_LOCAL_MACHINE, "Common Start Menu"}}) {
        std::string path = ReadFolderValue(root, kShellFoldersPath, value);
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        FolderNode folder(path.c_str());
        EXPECT_EQ(S_OK, manager->ScanFolder(folder.Get(), FALSE));
        std::vector<LaunchNode*> nodes = TreeNodes(folder->firstChild);
        // Both sides cover the whole depth. An entry skipped or read twice at any level changes
        // the total.
        EXPECT_EQ(CountEntries(path), nodes.size());
        EXPECT_NE(nullptr, Child(folder.Get(), "Programs"));
        size_t shortcuts = 0;
        for (LaunchNode* node : nodes) {
            EXPECT_NE(nullptr, node->largeIcon) << node->path;
            EXPECT_NE(nullptr, node->smallIcon) << node->path;
            shortcuts += IsShortcut(node);
        }
        // The number of shortcuts is printed, not checked, because a fresh prefix may have none.
        printf("%s: %u entries, %u shortcuts\n", path.c_str(), static_cast<unsigned>(nodes.size()),
               static_cast<unsigned>(shortcuts));
        // These nodes hang from the test's own folder, out of reach of the manager's Stop, so they
        // are released here. Their icons stay with the manager.
        LaunchManager::FreeNode(folder->firstChild);
    }
}

TEST(LaunchScan, EntryWhosePathDoesNotFitIsSkipped) {
    TempFolder root;
    // A folder deep enough that the entries' full paths end near the limit.
    std::string deep = root / std::string(200 - root.Path().size(), 'd');
    // The root's length cancels out: root, a backslash and 200 minus the root's length give 201
    // characters for deep.
    ASSERT_TRUE(MakeFolder(deep));
    // MAX_PATH is 260 and counts the terminator. With deep at 201 characters this gives 260 - 1 -
    // 201 - 1 = 57, so the longest full path is 201 + 1 + 57 = 259 characters.
    size_t room = MAX_PATH - 1 - deep.size() - 1;  // longest name that still fits
    std::string fits(room, 'f'), tooLong(room + 1, 'g'), folderTooLong(room + 1, 'h');
    ASSERT_TRUE(MakeFile(deep + "\\" + fits));
    // This path is 260 characters long and leaves no room for the terminator. The assertion
    // matters: if the file could not be made, its absence from the tree would prove nothing.
    ASSERT_TRUE(MakeFile(deep + "\\" + tooLong));
    ASSERT_TRUE(MakeFolder(deep + "\\" + folderTooLong));
    // A file inside the folder that does not fit shows that its contents are left out along with
    // it.
    ASSERT_TRUE(MakeFile(deep + "\\" + folderTooLong + "\\x"));

    StartedManager manager;
    FolderNode folder(root.Path().c_str());
    // An entry that does not fit is passed over and is not counted as a failure of the scan.
    EXPECT_EQ(S_OK, manager->ScanFolder(folder.Get(), FALSE));
    ASSERT_NE(nullptr, folder->firstChild);
    EXPECT_EQ(Names{fits}, ChildNames(folder->firstChild));
    EXPECT_EQ(MAX_PATH - 1, static_cast<int>(strlen(folder->firstChild->firstChild->path)));
    LaunchManager::FreeNode(folder->firstChild);
}

TEST(LaunchScan, MissingFolderAnswersItsErrorAndHasNoChildren) {
    TempFolder root;
    std::string missing = root / "missing";
    StartedManager manager;
    FolderNode folder(missing.c_str());
    // The search looks inside the folder, so a folder that does not exist is reported as a path
    // not found, not as a file not found.
    EXPECT_EQ(ToResult(ERROR_PATH_NOT_FOUND), manager->ScanFolder(folder.Get(), FALSE));
    EXPECT_EQ(nullptr, folder->firstChild);
    EXPECT_EQ(E_INVALIDARG, manager->ScanFolder(nullptr, FALSE));
    EXPECT_EQ(E_INVALIDARG, manager->AddDrives(nullptr));
    EXPECT_EQ(E_INVALIDARG, manager->AddSettings(nullptr));
}

TEST(LaunchStart, WithoutLaunchKeyAnswersTheErrorAndHasNoTree) {
    LaunchValues values;
    // Start has to fail at opening the key, before it makes any node, and hand back the registry's
    // error as a result code.
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    StartedManager manager;
    EXPECT_EQ(ToResult(ERROR_FILE_NOT_FOUND), manager.Start());
    EXPECT_EQ(nullptr, manager->TopLevel());
}

TEST(LaunchStart, EmptyKeyGivesAnEmptyTree) {
    // No value is set, yet the key itself is there, which is the difference from the test above.
    // The walk ends at its first index and that counts as success.
    LaunchValues values;
    StartedManager manager;
    EXPECT_EQ(S_OK, manager.Start());
    EXPECT_EQ(nullptr, manager->TopLevel());
}

TEST(LaunchStart, ValueThatCannotBeReadEndsTheWalk) {
    LaunchValues values;
    values.Set("One", "");
    values.Set("Two", "");
    // Start has room for 260 characters of data, so 261 is one too many.
    values.Set("Long data", std::string(261, 'x'));
    values.Set("Three", "");
    // The name buffer holds 260 characters with the terminator, so 259 is the longest name that
    // can be read.
    values.Set(std::string(260, 'n'), "");
    values.Set("Four", "");
    // Data of exactly 260 bytes is still read (it has no terminator).
    values.Set("Full", std::string(260, 'y'));
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());

    Names expected;
    // Which values come before the first unreadable one depends on the registry's order. The
    // expected list is therefore worked out from the same enumeration, with the same two limits.
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kLaunchPath)) {
        if (value.name.size() >= 260 || value.data.size() > 260) break;
        expected.push_back(value.name);
    }
    Names names;
    for (LaunchNode* node : Siblings(manager->TopLevel())) names.push_back(node->name);
    EXPECT_EQ(expected, names);
    // Seven values were set, two of them unreadable, so a complete list would mean that the walk
    // did not stop.
    EXPECT_LT(names.size(), 7u);
    LaunchNode* full = manager.TopLevel("Full");
    // Full may be enumerated after the value that ended the walk, and then it has no folder to
    // check.
    if (full) {
        ASSERT_NE(nullptr, full->path);
        EXPECT_EQ(std::string(260, 'y'), full->path);
    }
}

TEST(LaunchStart, ValueOfAnotherTypeIsTakenAsText) {
    TempFolder root;
    MakeFile(root / "a.txt");
    LaunchValues values;
    std::string path = root.Path();
    // The size leaves out the terminator, so the reader has to end the text itself.
    SetRegistryRaw(HKEY_CURRENT_USER, kLaunchPath, "Binary", REG_BINARY, path.data(),
                   static_cast<DWORD>(path.size()));
    // All four bytes are 0x41, the letter A, so the text is AAAA in either byte order.
    DWORD number = 0x41414141;
    SetRegistryRaw(HKEY_CURRENT_USER, kLaunchPath, "Number", REG_DWORD, &number, sizeof(number));
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* binary = manager.TopLevel("Binary");
    ASSERT_NE(nullptr, binary);
    ASSERT_NE(nullptr, binary->path);
    EXPECT_EQ(path, binary->path);
    EXPECT_EQ(Names{"a"}, ChildNames(binary));
    LaunchNode* dword = manager.TopLevel("Number");
    ASSERT_NE(nullptr, dword);
    ASSERT_NE(nullptr, dword->path);
    EXPECT_STREQ("AAAA", dword->path);
    // AAAA is kept as a path although it names no folder here; its scan finds nothing to add.
    EXPECT_EQ(nullptr, dword->firstChild);
}

// The name AddDrives gives a drive, worked out here from the platform.
std::string DriveName(char letter) {
    char root[] = "A:\\";
    root[0] = letter;
    char label[25] = {}, fileSystem[25] = {};
    char name[80];
    // The drive type is tested first, so only fixed drives are asked for their volume. A fixed
    // drive whose volume cannot be read gets the plain name too. An unlabelled NTFS drive C
    // becomes C: Drive "No Label" (NTFS).
    if (GetDriveTypeA(root) == DRIVE_FIXED &&
        GetVolumeInformationA(root, label, 25, nullptr, nullptr, nullptr, fileSystem, 25)) {
        snprintf(name, sizeof(name), "%c: Drive \"%s\" (%s)", letter, *label ? label : "No Label",
                 fileSystem);
    } else {
        snprintf(name, sizeof(name), "%c: Drive", letter);
    }
    return name;
}

TEST(LaunchDrives, MyComputerFirstThenEveryDriveByLetter) {
    LaunchValues values;
    // Empty text queues the folder without a scan, and FinishFolder then calls AddDrives and does
    // no sorting. That is why My Computer can be expected first.
    values.Set("Drives", "");
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    LaunchNode* drives = manager.TopLevel("Drives");
    ASSERT_NE(nullptr, drives);
    std::vector<LaunchNode*> nodes = Siblings(drives->firstChild);
    ASSERT_FALSE(nodes.empty());
    EXPECT_STREQ("My Computer", nodes[0]->name);
    EXPECT_STREQ("explorer.exe", nodes[0]->path);
    EXPECT_STREQ("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", nodes[0]->arguments);

    std::vector<std::pair<std::string, std::string>> expected, got;
    DWORD mask = GetLogicalDrives();
    // Bit 0 of the mask stands for A, so drive C is bit 2, tested with the value 4.
    for (int i = 0; i < 26; ++i)
        if (mask & (1u << i))
            expected.push_back({DriveName('A' + i), std::string(1, 'A' + i) + ":\\"});
    // Index 0 is My Computer, which is no drive.
    for (size_t i = 1; i < nodes.size(); ++i) {
        got.push_back({nodes[i]->name, nodes[i]->path});
        EXPECT_EQ(nullptr, nodes[i]->arguments);
        EXPECT_EQ(nullptr, nodes[i]->largeIcon);
        EXPECT_EQ(0, nodes[i]->isFolder);
    }
    EXPECT_EQ(expected, got);
    // Wine's C: is a fixed drive with volume information.
    ASSERT_GE(got.size(), 1u);
    // The opening quote appears only in the name built from volume information; the plain form
    // would be just C: Drive.
    EXPECT_EQ(0u, got[0].first.find("C: Drive \"")) << got[0].first;
    for (auto& drive : got) printf("%s -> %s\n", drive.first.c_str(), drive.second.c_str());
}

TEST(LaunchSettings, ControlPanelThenPrinters) {
    StartedManager manager;
    // The node has no path, and AddSettings needs none: its items are fixed and only their parent
    // is used.
    FolderNode folder;
    ASSERT_EQ(S_OK, manager->AddSettings(folder.Get()));
    std::vector<LaunchNode*> nodes = Siblings(folder->firstChild);
    ASSERT_EQ(SettingsItems().size(), nodes.size());
    EXPECT_STREQ("Control Panel", nodes[0]->name);
    EXPECT_STREQ("explorer.exe", nodes[0]->path);
    // Explorer is given a namespace path: the Control Panel's identifier below that of My
    // Computer.
    EXPECT_STREQ(
        "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{21EC2020-3AEA-1069-A2DD-08002B30309D}",
        nodes[0]->arguments);
    if (nodes.size() > 1) {
        EXPECT_STREQ("Printers", nodes[1]->name);
        EXPECT_STREQ("explorer.exe", nodes[1]->path);
        EXPECT_STREQ(
            "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{2227A280-3AEA-1069-A2DE-08002B30309D}",
            nodes[1]->arguments);
    }
    for (LaunchNode* node : nodes) {
        EXPECT_EQ(0, node->isFolder);
        EXPECT_EQ(nullptr, node->largeIcon);
        EXPECT_EQ(nullptr, node->smallIcon);
    }
    LaunchManager::FreeNode(folder->firstChild);
}

// Memory running out after `allowed` nodes: the operation stops with
// E_OUTOFMEMORY and keeps the nodes made before.
enum class Operation { ScanFlat, Drives, Settings, Start };
// One allocation limit for one operation. The limit is counted in nodes, so in these rows it
// equals the number of nodes kept.
struct FaultRow {
    const char* label;
    Operation operation;
    int allowed;
    size_t kept;  // direct children of the folder (top-level nodes for Start)
};

void PrintTo(const FaultRow& row, std::ostream* os) {
    *os << row.label;
}

class LaunchAllocationFault : public ::testing::TestWithParam<FaultRow> {
protected:
    // Lifts the limit even when a test body ends early, so that it cannot reach into the next
    // test.
    void TearDown() override { AllowAllAllocations(); }
};

size_t CountTree(LaunchNode* first) {
    // Counts every node below as well as the siblings; a null list gives 0, which ends the
    // recursion.
    size_t count = 0;
    for (LaunchNode* node : Siblings(first)) count += 1 + CountTree(node->firstChild);
    return count;
}

TEST_P(LaunchAllocationFault, StopsKeepingWhatWasBuilt) {
    const FaultRow& row = GetParam();
    TempFolder root;
    MakeFile(root / "a.txt");
    MakeFile(root / "b.txt");
    MakeFolder(root / "Sub");
    MakeFile(root / "Sub\\c.txt");
    MakeFile(root / "Sub\\d.txt");
    MakeFile(root / "e.txt");
    LaunchValues values;
    // The values are empty and their names have no built-in items, so Start allocates nothing
    // beyond the three top-level nodes and the limit falls exactly between them.
    values.Set("One", "");
    values.Set("Two", "");
    values.Set("Three", "");
    StartedManager manager;
    FolderNode folder(root.Path().c_str());

    // With a single settings item, a limit of one node would never be reached and AddSettings
    // would succeed.
    if (row.operation == Operation::Settings &&
        static_cast<size_t>(row.allowed) >= SettingsItems().size())
        GTEST_SKIP() << "no settings node this far here (Printers is left out under Wine)";
    FailAllocationsAfter(row.allowed);
    HRESULT answer = E_UNEXPECTED;
    switch (row.operation) {
        case Operation::ScanFlat:
            // The flat scan passes over Sub without making a node, so the limit counts files only:
            // with 2 allowed, the third file fails.
            answer = manager->ScanFolder(folder.Get(), TRUE);
            break;
        case Operation::Drives:
            answer = manager->AddDrives(folder.Get());
            break;
        case Operation::Settings:
            answer = manager->AddSettings(folder.Get());
            break;
        case Operation::Start:
            answer = manager.Start();
            break;
    }
    // The limit goes before the checks, because the lists and strings they build allocate too.
    AllowAllAllocations();
    EXPECT_EQ(E_OUTOFMEMORY, answer);
    // Start builds under the manager's own root, the other operations under the test's folder.
    LaunchNode* first = row.operation == Operation::Start ? manager->TopLevel() : folder->firstChild;
    std::vector<LaunchNode*> kept = Siblings(first);
    EXPECT_EQ(row.kept, kept.size());
    for (LaunchNode* node : kept) EXPECT_NE(nullptr, node->name);
    if (row.operation == Operation::ScanFlat) {
        // What was kept is the start of the scan, files only.
        Names scanned;
        for (const std::string& name : FolderOrder(root.Path()))
            if (name != "Sub") scanned.push_back(name);
        // ScanFolder does not sort, so the nodes kept must be the first files in the file system's
        // order, one by one.
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(root / scanned[i], kept[i]->path);
    }
    if (row.operation == Operation::Drives && !kept.empty()) {
        EXPECT_STREQ("My Computer", kept[0]->name);
    }
    LaunchManager::FreeNode(folder->firstChild);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchAllocationFault,
    ::testing::Values(FaultRow{"ScanFirstNode", Operation::ScanFlat, 0, 0},
                      FaultRow{"ScanThirdNode", Operation::ScanFlat, 2, 2},
                      FaultRow{"DrivesFirstNode", Operation::Drives, 0, 0},
                      FaultRow{"DrivesSecondNode", Operation::Drives, 1, 1},
                      FaultRow{"SettingsFirstNode", Operation::Settings, 0, 0},
                      FaultRow{"SettingsSecondNode", Operation::Settings, 1, 1},
                      FaultRow{"StartFirstFolder", Operation::Start, 0, 0},
                      FaultRow{"StartThirdFolder", Operation::Start, 2, 2}),
    [](const ::testing::TestParamInfo<FaultRow>& info) { return info.param.label; });

// A recursive scan running out inside a subfolder stops the whole scan.
TEST(LaunchAllocationFaultDeep, InsideSubfolderStopsTheWholeScan) {
    TempFolder root;
    MakeFolder(root / "Sub");
    for (const char* name : {"c.txt", "d.txt", "e.txt"})
        MakeFile(root / (std::string("Sub\\") + name));
    for (const char* name : {"a.txt", "b.txt", "f.txt", "g.txt"}) MakeFile(root / name);
    Names scanned = FolderOrder(root.Path());
    // Sub's place depends on the file system, so every expected count below is derived from it.
    size_t sub = std::find(scanned.begin(), scanned.end(), "Sub") - scanned.begin();
    StartedManager manager;
    FolderNode folder(root.Path().c_str());
    // Everything before Sub, Sub itself and one node inside it.
    int allowed = static_cast<int>(sub) + 2;
    // If the order is a, b, Sub, f, g, then sub is 2 and 4 nodes are allowed: a, b, Sub and the
    // first file inside it. The fifth fails within Sub, and f and g must not be read afterwards.
    FailAllocationsAfter(allowed);
    HRESULT answer = manager->ScanFolder(folder.Get(), FALSE);
    AllowAllAllocations();
    EXPECT_EQ(E_OUTOFMEMORY, answer);
    std::vector<LaunchNode*> kept = Siblings(folder->firstChild);
    // Sub has to be the last child. Any sibling after it would mean that the scan went on once
    // memory ran out in the subfolder.
    ASSERT_EQ(sub + 1, kept.size());
    EXPECT_STREQ("Sub", kept.back()->name);
    EXPECT_EQ(1u, Siblings(kept.back()->firstChild).size());
    EXPECT_EQ(static_cast<size_t>(allowed), CountTree(folder->firstChild));
    LaunchManager::FreeNode(folder->firstChild);
}

}  // namespace
