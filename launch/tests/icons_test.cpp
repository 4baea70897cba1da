// The icons of a scanned tree: every node shows exactly what the platform's
// SHGetFileInfoA gives for its file, entries that show the same icon share
// one looked-up pair, and releasing the tree leaves no icon behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "core/scoped.h"
#include "launch/tests/launch_fixture.h"
#include "tests/support/alloc_faults.h"
#include "tests/support/gui_objects.h"
#include "tests/support/icons.h"

namespace {

// An icon file of one 32 x 32 image in a single colour, as the platform's
// icon files are laid out: the directory, its one entry, the image header,
// the colour rows and the mask rows.
bool MakeIconFile(const std::string& path, DWORD colour) {
    const int size = 32;
    std::vector<BYTE> file;
    auto put = [&](DWORD value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    const DWORD image = 40 + size * size * 4 + size * 4;
    put(0, 2), put(1, 2), put(1, 2);                               // directory: an icon, one image
    put(size, 1), put(size, 1), put(0, 1), put(0, 1);              // 32 x 32, no palette
    put(1, 2), put(32, 2), put(image, 4), put(6 + 16, 4);          // planes, bits, size, offset
    put(40, 4), put(size, 4), put(size * 2, 4), put(1, 2), put(32, 2);  // header: both halves
    for (int i = 0; i < 6; ++i) put(0, 4);                         // no compression, no palette
    for (int i = 0; i < size * size; ++i) put(colour | 0xFF000000u, 4);
    for (int i = 0; i < size; ++i) put(0, 4);                      // the whole square shows
    return MakeFile(path, std::string(file.begin(), file.end()));
}

std::string SystemFile(const char* name) {
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + name;
}

std::string WindowsFile(const char* name) {
    char folder[MAX_PATH];
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + name;
}

// Document types of the test's own, put in the classes the platform reads
// and taken out again: two whose files show their type's icon, and one whose
// files each show the icon they hold.
class DocumentTypes {
public:
    DocumentTypes()
        : note_(HKEY_CLASSES_ROOT, ".cvnote"), noteClass_(HKEY_CLASSES_ROOT, "Corvane.TestNote"),
          sheet_(HKEY_CLASSES_ROOT, ".cvsheet"), sheetClass_(HKEY_CLASSES_ROOT, "Corvane.TestSheet"),
          picture_(HKEY_CLASSES_ROOT, ".cvpicture"),
          pictureClass_(HKEY_CLASSES_ROOT, "Corvane.TestPicture") {
        Register(".cvnote", "Corvane.TestNote", SystemFile("shell32.dll") + ",3");
        Register(".cvsheet", "Corvane.TestSheet", SystemFile("shell32.dll") + ",7");
        Register(".cvpicture", "Corvane.TestPicture", "%1");
    }

private:
    static void Register(const char* extension, const char* type, const std::string& icon) {
        SetRegistryString(HKEY_CLASSES_ROOT, extension, "", type);
        SetRegistryString(HKEY_CLASSES_ROOT, std::string(type) + "\\DefaultIcon", "", icon);
    }
    RegistrySnapshot note_, noteClass_, sheet_, sheetClass_, picture_, pictureClass_;
};

// Every kind of entry whose icon comes from somewhere else:
//   Notepad.lnk, Notepad 2.lnk -> notepad.exe    Registry.lnk, Registry 2.lnk -> regedit.exe
//   Own icon.lnk -> notepad.exe, showing an icon of shell32.dll
//   Note A.cvnote, Note B.cvnote, Sheet A.cvsheet, Sheet B.cvsheet    (type icons)
//   Plain.cvunknown                              (a type nobody registered: the default icon)
//   Red.cvpicture, Blue.cvpicture                                     (icons of their own)
//   Folder A\Inside.cvnote, Folder B\, Dressed\ (with a desktop.ini that may dress it)
//   "Trailing.cvnote ": a name that a path loses its last space from, so the
//     platform finds no such file and gives it no icon
//   ?.cvnote: a name the code page cannot carry ("\x0416.cvnote"): read and
//     looked up by its wide name, it is a note like the others
struct IconFixture {
    DocumentTypes types;
    TempFolder root;
    IconFixture() {
        std::string notepad = WindowsFile("notepad.exe"), regedit = WindowsFile("regedit.exe");
        MakeShortcut(root / "Notepad.lnk", notepad);
        MakeShortcut(root / "Notepad 2.lnk", notepad);
        MakeShortcut(root / "Registry.lnk", regedit);
        MakeShortcut(root / "Registry 2.lnk", regedit);
        MakeShortcut(root / "Own icon.lnk", notepad, "", 0, SystemFile("shell32.dll"), 5);
        for (const char* name :
             {"Note A.cvnote", "Note B.cvnote", "Sheet A.cvsheet", "Sheet B.cvsheet", "Plain.cvunknown",
              "Trailing.cvnote "})
            MakeFile(root / name);
        MakeIconFile(root / "Red.cvpicture", 0xFF0000);
        MakeIconFile(root / "Blue.cvpicture", 0x0000FF);
        MakeFolder(root / "Folder A");
        MakeFile(root / "Folder A\\Inside.cvnote");
        MakeFolder(root / "Folder B");
        MakeDressedFolder(root / "Dressed");
        ScopedHandle(CreateFileW((L"\\\\?\\" + WideText(root / "") + L"\x0416.cvnote").c_str(),
                                 GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    static void MakeDressedFolder(const std::string& path) {
        MakeFolder(path);
        MakeFile(path + "\\desktop.ini", "[.ShellClassInfo]\r\n");
        MakeHidden(path + "\\desktop.ini");
    }
};

// The scanned nodes below the one top-level folder, by file name.
std::map<std::string, LaunchNode*> ScannedNodes(StartedManager& manager) {
    std::map<std::string, LaunchNode*> byName;
    for (LaunchNode* node : TreeNodes(manager->TopLevel()->firstChild)) {
        const char* slash = strrchr(node->path, '\\');
        byName[slash ? slash + 1 : node->path] = node;
    }
    return byName;
}

// The pictures of a file's icon at index, large and small, as ExtractIconEx
// gives them.
struct FileImages {
    IconImage large, small;
};
FileImages FileIconImages(const std::string& file, int index) {
    HICON large = nullptr, small = nullptr;
    FileImages images;
    UINT found = ExtractIconExA(file.c_str(), index, &large, &small, 1);
    if (found == 0 || found == UINT_MAX) return images;
    images.large = ReadIconImage(large);
    images.small = ReadIconImage(small);
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
    return images;
}

// An icon as drawn on white and on black at its size in one of the two sizes.
std::vector<DWORD> Drawn(HICON icon, bool large) {
    const int size = GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON);
    std::vector<DWORD> pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int pass = 0; pass < 2 && icon != nullptr; ++pass) {
        memset(bits, pass == 0 ? 0xFF : 0, size * size * 4);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        GdiFlush();
        pixels.insert(pixels.end(), static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + size * size);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

std::vector<DWORD> DrawnPlatformIcon(const std::string& path, bool large) {
    SHFILEINFOA info = {};
    SHGetFileInfoA(path.c_str(), 0, &info, sizeof(info), SHGFI_ICON | (large ? SHGFI_LARGEICON : SHGFI_SMALLICON));
    std::vector<DWORD> pixels = Drawn(info.hIcon, large);
    if (info.hIcon) DestroyIcon(info.hIcon);
    return pixels;
}

// What a node shows: the platform's pictures, unless the platform gives the
// generic icon of a file of unknown type (generic is one) in either size;
// then the own pictures.
void ExpectPlatformOrOwn(const LaunchNode* node, const FileImages& own, const std::string& generic) {
    IconImage large = PlatformFileImage(node->path, SHGFI_LARGEICON);
    IconImage small = PlatformFileImage(node->path, SHGFI_SMALLICON);
    bool isGeneric = DrawnPlatformIcon(node->path, true) == DrawnPlatformIcon(generic, true) ||
                     DrawnPlatformIcon(node->path, false) == DrawnPlatformIcon(generic, false);
    if (!own.large.Empty() && isGeneric) {
        large = own.large;
        small = own.small;
    }
    EXPECT_TRUE(large == ReadIconImage(node->largeIcon));
    EXPECT_TRUE(small == ReadIconImage(node->smallIcon));
}

// The own pictures of the fixture's programs and shortcuts, by file name.
FileImages OwnImagesOf(const std::string& name) {
    if (name == "Notepad.lnk" || name == "Notepad 2.lnk") return FileIconImages(WindowsFile("notepad.exe"), 0);
    if (name == "Registry.lnk" || name == "Registry 2.lnk") return FileIconImages(WindowsFile("regedit.exe"), 0);
    if (name == "Own icon.lnk") return FileIconImages(SystemFile("shell32.dll"), 5);
    return {};
}

TEST(LaunchIcons, EveryNodeShowsWhatThePlatformGivesAndSourcesAreLookedUpOnce) {
    IconFixture fixture;
    LaunchValues values;
    values.Set("Icons", fixture.root.Path());
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    std::map<std::string, LaunchNode*> nodes = ScannedNodes(manager);
    ASSERT_EQ(18u, nodes.size());

    for (auto& [name, node] : nodes) {
        SCOPED_TRACE(node->path);
        IconImage large = PlatformFileImage(node->path, SHGFI_LARGEICON);
        IconImage small = PlatformFileImage(node->path, SHGFI_SMALLICON);
        EXPECT_EQ(large.Empty(), node->largeIcon == nullptr);
        EXPECT_EQ(small.Empty(), node->smallIcon == nullptr);
        // Shortcuts to programs whose platform picture is the generic one
        // show the program's own.
        ExpectPlatformOrOwn(node, OwnImagesOf(name), fixture.root / "Plain.cvunknown");
        if (!large.Empty()) {
            EXPECT_EQ(32, large.width);
        }
        if (!small.Empty()) {
            EXPECT_EQ(16, small.width);
        }
    }

    // The fixture tells sources apart: each of these pairs looks different.
    auto looks = [&](const char* name) { return ReadIconImage(nodes[name]->largeIcon); };
    EXPECT_FALSE(looks("Note A.cvnote") == looks("Sheet A.cvsheet"));
    EXPECT_FALSE(looks("Red.cvpicture") == looks("Blue.cvpicture"));
    EXPECT_FALSE(looks("Note A.cvnote") == looks("Folder A"));
    EXPECT_FALSE(looks("Own icon.lnk") == looks("Notepad.lnk"));
    ASSERT_EQ(1u, nodes.count("Trailing.cvnote "));
    EXPECT_EQ(nullptr, nodes["Trailing.cvnote "]->largeIcon) << "the file without an icon";
    EXPECT_EQ(nullptr, nodes["Trailing.cvnote "]->smallIcon);
    ASSERT_EQ(1u, nodes.count("?.cvnote"));
    EXPECT_NE(nullptr, nodes["?.cvnote"]->largeIcon);

    // Entries of one source share its pair; entries of different sources
    // (even ones that look alike) have pairs of their own.
    auto same = [&](const char* a, const char* b) {
        return nodes[a]->largeIcon == nodes[b]->largeIcon && nodes[a]->smallIcon == nodes[b]->smallIcon;
    };
    EXPECT_TRUE(same("Notepad.lnk", "Notepad 2.lnk"));
    EXPECT_TRUE(same("Registry.lnk", "Registry 2.lnk"));
    EXPECT_TRUE(same("Note A.cvnote", "Note B.cvnote"));
    EXPECT_TRUE(same("Note A.cvnote", "Inside.cvnote"));
    EXPECT_TRUE(same("Sheet A.cvsheet", "Sheet B.cvsheet"));
    EXPECT_TRUE(same("Folder A", "Folder B"));
    EXPECT_FALSE(same("Notepad.lnk", "Registry.lnk"));
    EXPECT_FALSE(same("Notepad.lnk", "Own icon.lnk"));
    EXPECT_FALSE(same("Red.cvpicture", "Blue.cvpicture"));
    EXPECT_FALSE(same("Folder A", "Dressed"));
    EXPECT_TRUE(same("Note A.cvnote", "?.cvnote")) << "found by its wide name, it is of its type";
    // Eleven sources: two shortcut targets, the shortcut's own icon, three
    // types, two pictures, plain folders, the dressed folder, and the file
    // the platform does not find by its name.
    EXPECT_EQ(11, manager->Icons().Lookups());
}

TEST(LaunchIcons, ReleasingTheTreeLeavesNoIconBehind) {
    IconFixture fixture;
    LaunchValues values;
    values.Set("Icons", fixture.root.Path());
    auto build = [] {
        StartedManager manager;
        manager.Start();
    };
    // A first build brings the platform's own lazily made objects into being.
    build();
    GuiObjectCounts before = CountGuiObjects();
    int iconsDuring = 0;
    {
        StartedManager manager;
        ASSERT_EQ(S_OK, manager.Start());
        iconsDuring = CountGuiObjects().icons;
        // Eighteen nodes, eleven pairs: the file without an icon has none.
        EXPECT_EQ(11, manager->Icons().Lookups());
        EXPECT_EQ(before.icons + 2 * 10, iconsDuring);
    }
    GuiObjectCounts after = CountGuiObjects();
    EXPECT_EQ(before, after) << before.Describe() << " / " << after.Describe();
}

// Programs and shortcuts show their own pictures where the platform gives
// them the icon of an unknown file (as Wine's shell does): a program its
// file's first icon, a shortcut the icon it names or else its target's. Two
// shortcuts naming different icons of one file show different pictures.
TEST(LaunchIcons, ProgramsAndShortcutsShowTheirOwnPicturesNotTheGenericOne) {
    TempFolder root;
    const std::string winemine = SystemFile("winemine.exe"), shell = SystemFile("shell32.dll");
    ASSERT_TRUE(CopyFileA(winemine.c_str(), (root / "Mines.exe").c_str(), FALSE));
    ASSERT_TRUE(MakeShortcut(root / "Mines.lnk", winemine));
    ASSERT_TRUE(MakeShortcut(root / "Icon 3.lnk", winemine, "", 0, shell, 3));
    ASSERT_TRUE(MakeShortcut(root / "Icon 4.lnk", winemine, "", 0, shell, 4));
    ASSERT_TRUE(MakeFile(root / "Notes.cvunknown"));
    LaunchValues values;
    values.Set("Icons", root.Path());
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.Start());
    std::map<std::string, LaunchNode*> nodes = ScannedNodes(manager);
    ASSERT_EQ(5u, nodes.size());
    for (auto& [name, node] : nodes) ASSERT_NE(nullptr, node->largeIcon) << name;
    auto looks = [&](const char* name) { return ReadIconImage(nodes[name]->largeIcon); };
    const IconImage generic = PlatformFileImage((root / "Notes.cvunknown").c_str(), SHGFI_LARGEICON);
    ASSERT_FALSE(generic.Empty());
    EXPECT_TRUE(looks("Notes.cvunknown") == generic) << "a document keeps the platform's picture";
    const IconImage genericSmall = PlatformFileImage((root / "Notes.cvunknown").c_str(), SHGFI_SMALLICON);
    const FileImages own = FileIconImages(winemine, 0);
    ASSERT_FALSE(own.large.Empty());
    ASSERT_FALSE(own.large == generic);
    for (const char* name : {"Mines.exe", "Mines.lnk"}) {
        SCOPED_TRACE(name);
        ExpectPlatformOrOwn(nodes[name], own, root / "Notes.cvunknown");
        EXPECT_FALSE(looks(name) == generic);
        EXPECT_FALSE(ReadIconImage(nodes[name]->smallIcon) == genericSmall);
    }
    EXPECT_FALSE(looks("Icon 3.lnk") == looks("Icon 4.lnk"));
    EXPECT_FALSE(ReadIconImage(nodes["Icon 3.lnk"]->smallIcon) == ReadIconImage(nodes["Icon 4.lnk"]->smallIcon));
    for (const auto& [name, index] : {std::pair<const char*, int>{"Icon 3.lnk", 3}, {"Icon 4.lnk", 4}}) {
        SCOPED_TRACE(name);
        ExpectPlatformOrOwn(nodes[name], FileIconImages(shell, index), root / "Notes.cvunknown");
        EXPECT_FALSE(looks(name) == generic);
    }
}

// More sources than the table holds without allocating: folders that each
// have a desktop.ini, each a source of its own.
class LaunchIconsMany : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kFolders; ++i) {
            char name[16];
            snprintf(name, sizeof(name), "Dressed %02d", i);
            IconFixture::MakeDressedFolder(root / name);
        }
    }
    void TearDown() override {
        AllowAllAllocations();
        LaunchManager::FreeNode(folder->firstChild);
    }
    static constexpr int kFolders = 40;
    TempFolder root;
    FolderNode folder{root.Path()};
};

TEST_F(LaunchIconsMany, EachHasItsOwnPairAndAllAreReleased) {
    auto scan = [&](int* lookups, std::vector<HICON>* icons) {
        StartedManager manager;
        ASSERT_EQ(S_OK, manager->ScanFolder(folder.Get(), FALSE));
        *lookups = manager->Icons().Lookups();
        for (LaunchNode* node : Siblings(folder->firstChild)) icons->push_back(node->largeIcon);
        LaunchManager::FreeNode(folder->firstChild);
        folder->firstChild = nullptr;
    };
    int lookups = 0;
    std::vector<HICON> icons;
    scan(&lookups, &icons);
    GuiObjectCounts before = CountGuiObjects();
    icons.clear();
    scan(&lookups, &icons);
    GuiObjectCounts after = CountGuiObjects();

    ASSERT_EQ(static_cast<size_t>(kFolders), icons.size());
    EXPECT_EQ(kFolders, lookups);
    for (size_t i = 1; i < icons.size(); ++i) {
        EXPECT_NE(nullptr, icons[i]);
        EXPECT_NE(icons[0], icons[i]);
    }
    EXPECT_EQ(before.icons, after.icons);
}

TEST_F(LaunchIconsMany, RunningOutOfMemoryForMoreSourcesStopsTheScan) {
    StartedManager manager;
    // Each folder is one node; the table's first block holds 32 sources, so
    // the 33rd folder's source needs the allocation after its node's.
    FailAllocationsAfter(33);
    EXPECT_EQ(E_OUTOFMEMORY, manager->ScanFolder(folder.Get(), FALSE));
    AllowAllAllocations();
    std::vector<LaunchNode*> kept = Siblings(folder->firstChild);
    ASSERT_EQ(33u, kept.size());
    for (size_t i = 0; i < 32; ++i) EXPECT_NE(nullptr, kept[i]->largeIcon) << kept[i]->name;
    EXPECT_EQ(nullptr, kept[32]->largeIcon);
    EXPECT_EQ(32, manager->Icons().Lookups());
}

}  // namespace
