#include "launch/launch_icons.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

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
const WCHAR* const kOwnIconTypes[] = {L".exe", L".com", L".scr", L".cpl", L".ico", L".cur",
                                      L".ani", L".lnk", L".url", L".pif", L".msc"};
// Files whose icons ExtractIconEx reads.
const WCHAR* const kIconHolders[] = {L".exe", L".dll", L".ico", L".icl", L".cpl", L".scr", L".com"};
// Longer extensions are not looked up as types.
constexpr size_t kLongestExtension = 64;

// Paths name the same file in any letter case.
void FoldCase(WCHAR* text) {
    for (; *text; ++text)
        if (*text >= L'A' && *text <= L'Z') *text = static_cast<WCHAR>(*text - L'A' + L'a');
}

UINT HashOf(const WCHAR* text) {
    UINT hash = 2166136261u;
    for (; *text; ++text) hash = (hash ^ static_cast<UINT>(*text)) * 16777619u;
    return hash;
}

// key = the texts one after the other; false when they do not fit.
bool Compose(WCHAR* key, const WCHAR* a, const WCHAR* b, const WCHAR* c = L"") {
    size_t la = wcslen(a), lb = wcslen(b), lc = wcslen(c);
    if (la + lb + lc >= kKeySize) return false;
    memcpy(key, a, la * sizeof(WCHAR));
    memcpy(key + la, b, lb * sizeof(WCHAR));
    memcpy(key + la + lb, c, (lc + 1) * sizeof(WCHAR));
    return true;
}

const WCHAR* LastPart(const WCHAR* path) {
    const WCHAR* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// A text value of root\path into buffer (size bytes); false when the key or
// the value is missing. *tooLong is set for a value that does not fit.
bool ReadText(HKEY root, const WCHAR* path, const WCHAR* value, WCHAR* buffer, DWORD size,
              bool* tooLong) {
    buffer[0] = L'\0';
    ScopedKey key;
    if (key.Open(root, path) != ERROR_SUCCESS) return false;
    DWORD type = 0, stored = (size - 1) * sizeof(WCHAR);
    LONG status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &stored);
    if (status == ERROR_MORE_DATA) {
        *tooLong = true;
        return true;
    }
    if (status != ERROR_SUCCESS) return false;
    stored /= sizeof(WCHAR);
    buffer[stored < size ? stored : size - 1] = L'\0';
    return true;
}

bool KeyExists(const WCHAR* path) {
    ScopedKey key;
    return key.Open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

// Texts one after the other into buffer (size characters); false when
// they do not fit.
bool Cat(WCHAR* buffer, size_t size, const WCHAR* a, const WCHAR* b, const WCHAR* c = L"") {
    size_t la = wcslen(a), lb = wcslen(b), lc = wcslen(c);
    if (la + lb + lc >= size) return false;
    memcpy(buffer, a, la * sizeof(WCHAR));
    memcpy(buffer + la, b, lb * sizeof(WCHAR));
    memcpy(buffer + la + lb, c, (lc + 1) * sizeof(WCHAR));
    return true;
}

// The marks by which the platform gives each file of a class an icon of
// its own: an icon handler, a default icon made from the file itself
// ("%1"), or the class being a kind of shortcut. A value too long to read
// counts as a mark: the class is then not shared.
bool MarksOwnIcons(const WCHAR* classPath) {
    WCHAR path[MAX_PATH + 40];
    WCHAR text[MAX_PATH];
    bool tooLong = false;
    if (!Cat(path, MAX_PATH + 40, classPath, L"\\shellex\\IconHandler")) return true;
    if (KeyExists(path)) return true;
    if (ReadText(HKEY_CLASSES_ROOT, classPath, L"IsShortcut", text, MAX_PATH, &tooLong)) return true;
    if (!Cat(path, MAX_PATH + 40, classPath, L"\\DefaultIcon")) return true;
    if (ReadText(HKEY_CLASSES_ROOT, path, nullptr, text, MAX_PATH, &tooLong) &&
        (tooLong || wcsstr(text, L"%1") != nullptr))
        return true;
    return tooLong;
}

// A program identifier's class, the class it names as its current version,
// and the object class it is made from.
bool ProgramClassOwnsIcons(const WCHAR* progId) {
    if (progId[0] == L'\0') return false;
    if (MarksOwnIcons(progId)) return true;
    WCHAR path[MAX_PATH + 40];
    WCHAR text[MAX_PATH];
    bool tooLong = false;
    if (!Cat(path, MAX_PATH + 40, progId, L"\\CurVer")) return true;
    if (ReadText(HKEY_CLASSES_ROOT, path, nullptr, text, MAX_PATH, &tooLong) &&
        (tooLong || MarksOwnIcons(text)))
        return true;
    Cat(path, MAX_PATH + 40, progId, L"\\CLSID");
    if (ReadText(HKEY_CLASSES_ROOT, path, nullptr, text, MAX_PATH, &tooLong)) {
        if (tooLong) return true;
        WCHAR object[MAX_PATH + 8];
        if (!Cat(object, MAX_PATH + 8, L"CLSID\\", text) || MarksOwnIcons(object)) return true;
    }
    return tooLong;
}

// Whether the platform gives each file with extension (".txt", folded) an
// icon of its own. Every class the type may be shown as is asked: its own
// key, the program identifier it names, the one the user chose, the
// associations the platform adds to the type, and the class of all files.
bool TypeOwnsIcons(const WCHAR* extension) {
    if (MarksOwnIcons(extension) || MarksOwnIcons(L"*")) return true;
    WCHAR progId[MAX_PATH];
    bool tooLong = false;
    if (ReadText(HKEY_CLASSES_ROOT, extension, nullptr, progId, MAX_PATH, &tooLong) &&
        (tooLong || ProgramClassOwnsIcons(progId)))
        return true;
    WCHAR path[MAX_PATH + 100];
    Cat(path, MAX_PATH + 100, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\",
        extension, L"\\UserChoice");
    if (ReadText(HKEY_CURRENT_USER, path, L"ProgId", progId, MAX_PATH, &tooLong) &&
        (tooLong || ProgramClassOwnsIcons(progId)))
        return true;
    Cat(path, MAX_PATH + 100, L"SystemFileAssociations\\", extension);
    return MarksOwnIcons(path) || tooLong;
}

// A folder the platform draws as every other folder: not one it may dress
// from a desktop.ini (read-only or system folders, and any that has one),
// not a link to elsewhere, and not a junction named for a shell object
// ("Name.{clsid}").
bool PlainFolder(const WCHAR* path, DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    if (wcsstr(LastPart(path), L".{") != nullptr) return false;
    WCHAR settings[MAX_PATH + 16];
    if (!Cat(settings, MAX_PATH + 16, path, L"\\desktop.ini")) return false;
    return GetFileAttributesW(settings) == INVALID_FILE_ATTRIBUTES;
}

// A path that names one file wherever it is asked from.
bool AbsolutePath(const WCHAR* path) {
    bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                 path[1] == L':' && path[2] == L'\\';
    return drive || (path[0] == L'\\' && path[1] == L'\\');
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
bool OwnIconSource(LPCWSTR path, const ShortcutFile* shortcut, WCHAR* file, int* index) {
    *index = 0;
    const WCHAR* source = path;
    if (shortcut != nullptr) {
        source = shortcut->iconPath[0] != L'\0' ? shortcut->iconPath : shortcut->target;
        if (shortcut->iconPath[0] != L'\0') *index = shortcut->iconIndex;
    }
    if (source[0] == L'\0') return false;
    DWORD length = ExpandEnvironmentStringsW(source, file, MAX_PATH);
    if (length == 0 || length > MAX_PATH) return false;
    // Only files that hold icons are worth comparing and reading.
    const WCHAR* dot = wcsrchr(LastPart(file), L'.');
    if (dot == nullptr || wcslen(dot) > 4) return false;
    WCHAR extension[8];
    memcpy(extension, dot, (wcslen(dot) + 1) * sizeof(WCHAR));
    FoldCase(extension);
    for (const WCHAR* holder : kIconHolders)
        if (wcscmp(extension, holder) == 0) return true;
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
        SHFILEINFOW info = {};
        if (SHGetFileInfoW(L"generic.corvane-unknown-type", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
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

void LaunchIcons::PreferOwnIcons(LPCWSTR path, const ShortcutFile* shortcut, HICON* large, HICON* small) {
    // Wine's shell gives programs and shortcuts the icon of an unknown file
    // (on shortcuts' large icons with the shortcut arrow over it); the
    // program's own picture is in its file.
    WCHAR file[MAX_PATH];
    int index = 0;
    if (!OwnIconSource(path, shortcut, file, &index)) return;
    if (!IsGeneric(*small, false) && !IsGeneric(*large, true)) return;
    HICON ownLarge = nullptr, ownSmall = nullptr;
    UINT found = ExtractIconExW(file, index, &ownLarge, &ownSmall, 1);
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

LaunchIcons::Entry* LaunchIcons::Lookup(const WCHAR* key, UINT hash) const {
    for (Entry* entry = buckets_[hash % kBuckets]; entry != nullptr; entry = entry->next)
        if (entry->hash == hash && wcscmp(entry->key, key) == 0) return entry;
    return nullptr;
}

LaunchIcons::Entry* LaunchIcons::Insert(const WCHAR* key, UINT hash) {
    Entry* entry = NewEntry();
    if (entry == nullptr) return nullptr;
    memcpy(entry->key, key, (wcslen(key) + 1) * sizeof(WCHAR));
    entry->hash = hash;
    entry->next = buckets_[hash % kBuckets];
    buckets_[hash % kBuckets] = entry;
    return entry;
}

const LaunchIcons::Entry* LaunchIcons::TypeOf(LPCWSTR extension) {
    WCHAR key[kKeySize];
    Compose(key, L"type|", extension);
    UINT hash = HashOf(key);
    if (Entry* known = Lookup(key, hash)) return known;
    Entry* entry = Insert(key, hash);
    if (entry != nullptr) entry->ownIcons = TypeOwnsIcons(extension);
    return entry;
}

bool LaunchIcons::FileKey(LPCWSTR path, DWORD attributes, WCHAR* key, bool* outOfMemory) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PlainFolder(path, attributes) && Compose(key, L"folder", L"");
    const WCHAR* dot = wcsrchr(LastPart(path), L'.');
    // A name without an extension, or with a dot alone, has no type to share.
    if (dot == nullptr || dot[1] == L'\0' || wcslen(dot) > kLongestExtension) return false;
    WCHAR extension[kLongestExtension + 1];
    memcpy(extension, dot, (wcslen(dot) + 1) * sizeof(WCHAR));
    FoldCase(extension);
    for (const WCHAR* own : kOwnIconTypes)
        if (wcscmp(extension, own) == 0) return false;
    const Entry* type = TypeOf(extension);
    if (type == nullptr) {
        *outOfMemory = true;
        return false;
    }
    return !type->ownIcons && Compose(key, type->key, L"");
}

bool LaunchIcons::SourceKey(LPCWSTR path, const ShortcutFile* shortcut, WCHAR* key, bool* outOfMemory) {
    if (shortcut == nullptr) {
        // A path the platform cannot find is asked as it is, and gets what
        // the helper library gives.
        DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        return FileKey(path, attributes, key, outOfMemory);
    }
    // A shortcut shows the icon it names, or else its target's.
    if (shortcut->iconPath[0] != L'\0') {
        WCHAR index[16];
        _itow(shortcut->iconIndex, index + 1, 10);
        index[0] = L',';
        bool named = (AbsolutePath(shortcut->iconPath) || shortcut->iconPath[0] == L'%') &&
                     Compose(key, L"link|icon|", shortcut->iconPath, index);
        if (named) FoldCase(key);
        return named;
    }
    if (!AbsolutePath(shortcut->target)) return false;
    DWORD attributes = GetFileAttributesW(shortcut->target);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    WCHAR target[kKeySize];
    if (!FileKey(shortcut->target, attributes, target, outOfMemory)) {
        // A target whose icon is its own is still one source for every
        // shortcut to it.
        if (*outOfMemory || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        if (!Compose(target, L"file|", shortcut->target)) return false;
        FoldCase(target);
    }
    return Compose(key, L"link|", target);
}

bool LaunchIcons::Find(LPCWSTR path, const ShortcutFile* shortcut, HICON* large, HICON* small) {
    *large = nullptr;
    *small = nullptr;
    WCHAR key[kKeySize];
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
        GetIconForFileW(path, &entry->large, &entry->small);
        PreferOwnIcons(path, shortcut, &entry->large, &entry->small);
        entry->looked = true;
        ++lookups_;
    }
    *large = entry->large;
    *small = entry->small;
    return true;
}
