#include "launch/launch_icons.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include <shellapi.h>

#include "brisel/shortcut.h"
#include "core/scoped.h"
#include "platform/brisel.h"

namespace {

constexpr size_t kKeySize = LaunchIcons::kKeySize;

// Types whose files carry their own icons wherever the platform is set up
// (programs, screen savers, control panel items, icon and cursor files,
// shortcuts of every kind), whatever their classes say.
const char* const kOwnIconTypes[] = {".exe", ".com", ".scr", ".cpl", ".ico", ".cur",
                                     ".ani", ".lnk", ".url", ".pif", ".msc"};
// Files whose icons ExtractIconEx reads.
const char* const kIconHolders[] = {".exe", ".dll", ".ico", ".icl", ".cpl", ".scr", ".com"};
// Longer extensions are not looked up as types.
constexpr size_t kLongestExtension = 64;

// Paths name the same file in any letter case.
void FoldCase(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

UINT HashOf(const char* text) {
    UINT hash = 2166136261u;
    for (; *text; ++text) hash = (hash ^ static_cast<BYTE>(*text)) * 16777619u;
    return hash;
}

// key = the texts one after the other; false when they do not fit.
bool Compose(char* key, const char* a, const char* b, const char* c = "") {
    int length = snprintf(key, kKeySize, "%s%s%s", a, b, c);
    return length >= 0 && static_cast<size_t>(length) < kKeySize;
}

const char* LastPart(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// A text value of root\path into buffer (size bytes); false when the key or
// the value is missing. *tooLong is set for a value that does not fit.
bool ReadText(HKEY root, const char* path, const char* value, char* buffer, DWORD size,
              bool* tooLong) {
    buffer[0] = '\0';
    ScopedKey key;
    if (key.Open(root, path) != ERROR_SUCCESS) return false;
    DWORD type = 0, stored = size - 1;
    LONG status = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &stored);
    if (status == ERROR_MORE_DATA) {
        *tooLong = true;
        return true;
    }
    if (status != ERROR_SUCCESS) return false;
    buffer[stored < size ? stored : size - 1] = '\0';
    return true;
}

bool KeyExists(const char* path) {
    ScopedKey key;
    return key.Open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

// The marks by which the platform gives each file of a class an icon of
// its own: an icon handler, a default icon made from the file itself
// ("%1"), or the class being a kind of shortcut. A value too long to read
// counts as a mark: the class is then not shared.
bool MarksOwnIcons(const char* classPath) {
    char path[MAX_PATH + 40];
    char text[MAX_PATH];
    bool tooLong = false;
    if (snprintf(path, sizeof(path), "%s\\shellex\\IconHandler", classPath) >= static_cast<int>(sizeof(path)))
        return true;
    if (KeyExists(path)) return true;
    if (ReadText(HKEY_CLASSES_ROOT, classPath, "IsShortcut", text, sizeof(text), &tooLong)) return true;
    snprintf(path, sizeof(path), "%s\\DefaultIcon", classPath);
    if (ReadText(HKEY_CLASSES_ROOT, path, nullptr, text, sizeof(text), &tooLong) &&
        (tooLong || strstr(text, "%1") != nullptr))
        return true;
    return tooLong;
}

// A program identifier's class, the class it names as its current version,
// and the object class it is made from.
bool ProgramClassOwnsIcons(const char* progId) {
    if (progId[0] == '\0') return false;
    if (MarksOwnIcons(progId)) return true;
    char path[MAX_PATH + 40];
    char text[MAX_PATH];
    bool tooLong = false;
    if (snprintf(path, sizeof(path), "%s\\CurVer", progId) >= static_cast<int>(sizeof(path))) return true;
    if (ReadText(HKEY_CLASSES_ROOT, path, nullptr, text, sizeof(text), &tooLong) &&
        (tooLong || MarksOwnIcons(text)))
        return true;
    snprintf(path, sizeof(path), "%s\\CLSID", progId);
    if (ReadText(HKEY_CLASSES_ROOT, path, nullptr, text, sizeof(text), &tooLong)) {
        if (tooLong) return true;
        char object[MAX_PATH + 8];
        if (snprintf(object, sizeof(object), "CLSID\\%s", text) >= static_cast<int>(sizeof(object)) ||
            MarksOwnIcons(object))
            return true;
    }
    return tooLong;
}

// Whether the platform gives each file with extension (".txt", folded) an
// icon of its own. Every class the type may be shown as is asked: its own
// key, the program identifier it names, the one the user chose, the
// associations the platform adds to the type, and the class of all files.
bool TypeOwnsIcons(const char* extension) {
    if (MarksOwnIcons(extension) || MarksOwnIcons("*")) return true;
    char progId[MAX_PATH];
    bool tooLong = false;
    if (ReadText(HKEY_CLASSES_ROOT, extension, nullptr, progId, sizeof(progId), &tooLong) &&
        (tooLong || ProgramClassOwnsIcons(progId)))
        return true;
    char path[MAX_PATH + 100];
    snprintf(path, sizeof(path),
             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\%s\\UserChoice",
             extension);
    if (ReadText(HKEY_CURRENT_USER, path, "ProgId", progId, sizeof(progId), &tooLong) &&
        (tooLong || ProgramClassOwnsIcons(progId)))
        return true;
    snprintf(path, sizeof(path), "SystemFileAssociations\\%s", extension);
    return MarksOwnIcons(path) || tooLong;
}

// A folder the platform draws as every other folder: not one it may dress
// from a desktop.ini (read-only or system folders, and any that has one),
// not a link to elsewhere, and not a junction named for a shell object
// ("Name.{clsid}").
bool PlainFolder(const char* path, DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    if (strstr(LastPart(path), ".{") != nullptr) return false;
    char settings[MAX_PATH + 16];
    if (snprintf(settings, sizeof(settings), "%s\\desktop.ini", path) >= static_cast<int>(sizeof(settings)))
        return false;
    return GetFileAttributesA(settings) == INVALID_FILE_ATTRIBUTES;
}

// A path that names one file wherever it is asked from.
bool AbsolutePath(const char* path) {
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && path[2] == '\\';
    return drive || (path[0] == '\\' && path[1] == '\\');
}

// A fingerprint of what an icon shows at size x size, drawn on white and on
// black (so that the mask counts too). False when it cannot be drawn.
bool DrawnLook(HICON icon, int size, unsigned long long* look) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool drawn = false;
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        const size_t bytes = static_cast<size_t>(size) * size * sizeof(DWORD);
        unsigned long long hash = 14695981039346656037ull;
        drawn = true;
        for (int pass = 0; pass < 2 && drawn; ++pass) {
            memset(bits, pass == 0 ? 0xFF : 0x00, bytes);
            drawn = DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL) != FALSE;
            GdiFlush();
            const BYTE* byte = static_cast<const BYTE*>(bits);
            for (size_t i = 0; i < bytes; ++i) hash = (hash ^ byte[i]) * 1099511628211ull;
        }
        *look = hash;
        SelectObject(dc, old);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
}

// The file and icon index an entry's own picture comes from: a shortcut's
// icon location, else its target; any other entry's own file.
bool OwnIconSource(LPCSTR path, const ShortcutFile* shortcut, char* file, int* index) {
    *index = 0;
    const char* source = path;
    if (shortcut != nullptr) {
        source = shortcut->iconPath[0] != '\0' ? shortcut->iconPath : shortcut->target;
        if (shortcut->iconPath[0] != '\0') *index = shortcut->iconIndex;
    }
    if (source[0] == '\0') return false;
    DWORD length = ExpandEnvironmentStringsA(source, file, MAX_PATH);
    if (length == 0 || length > MAX_PATH) return false;
    // Only files that hold icons are worth comparing and reading.
    const char* dot = strrchr(LastPart(file), '.');
    if (dot == nullptr || strlen(dot) > 4) return false;
    char extension[8];
    memcpy(extension, dot, strlen(dot) + 1);
    FoldCase(extension);
    for (const char* holder : kIconHolders)
        if (strcmp(extension, holder) == 0) return true;
    return false;
}

}  // namespace

bool LaunchIcons::IsGeneric(HICON icon, bool large) {
    const int size = GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON);
    const int which = large ? 0 : 1;
    if (icon == nullptr || size <= 0 || size > 256) return false;
    if (!genericLooked_[which]) {
        genericLooked_[which] = true;
        // What the platform shows for a file of a type it does not know.
        SHFILEINFOA info = {};
        if (SHGetFileInfoA("generic.corvane-unknown-type", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                           SHGFI_USEFILEATTRIBUTES | SHGFI_ICON |
                               (large ? SHGFI_LARGEICON : SHGFI_SMALLICON)) &&
            info.hIcon != nullptr) {
            genericKnown_[which] = DrawnLook(info.hIcon, size, &genericLook_[which]);
            DestroyIcon(info.hIcon);
        }
    }
    unsigned long long look = 0;
    return genericKnown_[which] && DrawnLook(icon, size, &look) && look == genericLook_[which];
}

void LaunchIcons::PreferOwnIcons(LPCSTR path, const ShortcutFile* shortcut, HICON* large, HICON* small) {
    // Wine's shell gives programs and shortcuts the icon of an unknown file
    // (on shortcuts' large icons with the shortcut arrow over it); the
    // program's own picture is in its file.
    char file[MAX_PATH];
    int index = 0;
    if (!OwnIconSource(path, shortcut, file, &index)) return;
    if (!IsGeneric(*small, false) && !IsGeneric(*large, true)) return;
    HICON ownLarge = nullptr, ownSmall = nullptr;
    UINT found = ExtractIconExA(file, index, &ownLarge, &ownSmall, 1);
    if (found == 0 || found == UINT_MAX || ownLarge == nullptr) {
        if (ownLarge) DestroyIcon(ownLarge);
        if (ownSmall) DestroyIcon(ownSmall);
        return;
    }
    if (*large) DestroyIcon(*large);
    *large = ownLarge;
    if (ownSmall != nullptr) {
        if (*small) DestroyIcon(*small);
        *small = ownSmall;
    }
}

LaunchIcons::LaunchIcons()
    : first_(), last_(&first_), buckets_(), lookups_(0), genericLook_(), genericKnown_(),
      genericLooked_() {}

LaunchIcons::~LaunchIcons() {
    Release();
}

void LaunchIcons::Release() {
    for (Block* block = &first_; block != nullptr; block = block->next) {
        for (int i = 0; i < block->used; ++i) {
            Entry& entry = block->entries[i];
            if (entry.large) DestroyIcon(entry.large);
            if (entry.small) DestroyIcon(entry.small);
        }
    }
    Block* block = first_.next;
    while (block != nullptr) {
        Block* next = block->next;
        delete block;
        block = next;
    }
    first_.next = nullptr;
    first_.used = 0;
    last_ = &first_;
    memset(buckets_, 0, sizeof(buckets_));
    lookups_ = 0;
    genericKnown_[0] = genericKnown_[1] = false;
    genericLooked_[0] = genericLooked_[1] = false;
}

LaunchIcons::Entry* LaunchIcons::NewEntry() {
    if (last_->used == kBlockEntries) {
        Block* block = new (std::nothrow) Block;
        if (block == nullptr) return nullptr;
        block->next = nullptr;
        block->used = 0;
        last_->next = block;
        last_ = block;
    }
    Entry* entry = &last_->entries[last_->used++];
    memset(entry, 0, sizeof(*entry));
    return entry;
}

LaunchIcons::Entry* LaunchIcons::Lookup(const char* key, UINT hash) const {
    for (Entry* entry = buckets_[hash % kBuckets]; entry != nullptr; entry = entry->next)
        if (entry->hash == hash && strcmp(entry->key, key) == 0) return entry;
    return nullptr;
}

LaunchIcons::Entry* LaunchIcons::Insert(const char* key, UINT hash) {
    Entry* entry = NewEntry();
    if (entry == nullptr) return nullptr;
    memcpy(entry->key, key, strlen(key) + 1);
    entry->hash = hash;
    entry->next = buckets_[hash % kBuckets];
    buckets_[hash % kBuckets] = entry;
    return entry;
}

const LaunchIcons::Entry* LaunchIcons::TypeOf(LPCSTR extension) {
    char key[kKeySize];
    Compose(key, "type|", extension);
    UINT hash = HashOf(key);
    if (Entry* known = Lookup(key, hash)) return known;
    Entry* entry = Insert(key, hash);
    if (entry != nullptr) entry->ownIcons = TypeOwnsIcons(extension);
    return entry;
}

bool LaunchIcons::FileKey(LPCSTR path, DWORD attributes, char* key, bool* outOfMemory) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PlainFolder(path, attributes) && Compose(key, "folder", "");
    const char* dot = strrchr(LastPart(path), '.');
    // A name without an extension, or with a dot alone, has no type to share.
    if (dot == nullptr || dot[1] == '\0' || strlen(dot) > kLongestExtension) return false;
    char extension[kLongestExtension + 1];
    memcpy(extension, dot, strlen(dot) + 1);
    FoldCase(extension);
    for (const char* own : kOwnIconTypes)
        if (strcmp(extension, own) == 0) return false;
    const Entry* type = TypeOf(extension);
    if (type == nullptr) {
        *outOfMemory = true;
        return false;
    }
    return !type->ownIcons && Compose(key, type->key, "");
}

bool LaunchIcons::SourceKey(LPCSTR path, const ShortcutFile* shortcut, char* key, bool* outOfMemory) {
    if (shortcut == nullptr) {
        // A path the platform cannot find (a name the code page could not
        // carry) is asked as it is, and gets what the helper library gives.
        DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        return FileKey(path, attributes, key, outOfMemory);
    }
    // A shortcut shows the icon it names, or else its target's.
    if (shortcut->iconPath[0] != '\0') {
        char index[16];
        snprintf(index, sizeof(index), ",%d", shortcut->iconIndex);
        bool named = (AbsolutePath(shortcut->iconPath) || shortcut->iconPath[0] == '%') &&
                     Compose(key, "link|icon|", shortcut->iconPath, index);
        if (named) FoldCase(key);
        return named;
    }
    if (!AbsolutePath(shortcut->target)) return false;
    DWORD attributes = GetFileAttributesA(shortcut->target);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    char target[kKeySize];
    if (!FileKey(shortcut->target, attributes, target, outOfMemory)) {
        // A target whose icon is its own is still one source for every
        // shortcut to it.
        if (*outOfMemory || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        if (!Compose(target, "file|", shortcut->target)) return false;
        FoldCase(target);
    }
    return Compose(key, "link|", target);
}

bool LaunchIcons::Find(LPCSTR path, const ShortcutFile* shortcut, HICON* large, HICON* small) {
    *large = nullptr;
    *small = nullptr;
    char key[kKeySize];
    bool outOfMemory = false;
    bool shared = SourceKey(path, shortcut, key, &outOfMemory);
    if (outOfMemory) return false;
    Entry* entry = nullptr;
    if (shared) {
        UINT hash = HashOf(key);
        entry = Lookup(key, hash);
        if (entry == nullptr) entry = Insert(key, hash);
    } else {
        entry = NewEntry();
    }
    if (entry == nullptr) return false;
    if (!entry->looked) {
        // The first entry of a source asks for it; the rest share its pair.
        GetIconForFile(path, &entry->large, &entry->small);
        PreferOwnIcons(path, shortcut, &entry->large, &entry->small);
        entry->looked = true;
        ++lookups_;
    }
    *large = entry->large;
    *small = entry->small;
    return true;
}
