#include "shell/tests/configuration_calls.h"

#include <string.h>

namespace {

// The log that receives calls, or null while none is recording. It is not owned; each log clears
// it on destruction if it is still the current one.
RegistryCallLog* g_log = nullptr;

using CreateKeyFn = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                                  PHKEY, LPDWORD);
using SetValueFn = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
using DeleteKeyFn = LONG(WINAPI*)(HKEY, LPCSTR);
using SetValueWideFn = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);

CreateKeyFn g_create = nullptr;
SetValueFn g_setValue = nullptr;
DeleteKeyFn g_deleteKey = nullptr;
SetValueWideFn g_setValueWide = nullptr;

std::string Utf8(const WCHAR* text, int chars) {
    if (text == nullptr || chars <= 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, chars, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, chars, &out[0], bytes, nullptr, nullptr);
    return out;
}

LONG WINAPI RecordCreate(HKEY parent, LPCSTR path, DWORD reserved, LPSTR cls, DWORD options,
                         REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY key,
                         LPDWORD disposition) {
    // Noted before the call is passed on, so an attempt that the registry then refuses is in the
    // log as well.
    if (g_log) {
        RegistryCall call;
        call.kind = RegistryCall::CREATE;
        call.name = path ? path : "";
        call.hasClass = cls != nullptr;
        call.options = options;
        call.access = access;
        call.hasSecurity = security != nullptr;
        g_log->Add(call);
    }
    return g_create(parent, path, reserved, cls, options, access, security, key, disposition);
}

LONG WINAPI RecordSetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                           DWORD size) {
    if (g_log) {
        RegistryCall call;
        call.kind = RegistryCall::SET_VALUE;
        call.name = name ? name : "";
        call.type = type;
        // Copies by the given size rather than up to a zero, so a terminator, or the lack of one,
        // shows in the record.
        if (data) call.data.assign(reinterpret_cast<const char*>(data), size);
        g_log->Add(call);
    }
    return g_setValue(key, name, reserved, type, data, size);
}

LONG WINAPI RecordSetValueWide(HKEY key, LPCWSTR name, DWORD reserved, DWORD type,
                               const BYTE* data, DWORD size) {
    if (g_log) {
        RegistryCall call;
        call.kind = RegistryCall::SET_VALUE;
        call.wide = true;
        call.name = name ? Utf8(name, lstrlenW(name)) : "";
        call.type = type;
        const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        if (data && text && size % sizeof(WCHAR) == 0)
            call.data = Utf8(reinterpret_cast<const WCHAR*>(data), static_cast<int>(size / sizeof(WCHAR)));
        else if (data)
            call.data.assign(reinterpret_cast<const char*>(data), size);
        g_log->Add(call);
    }
    return g_setValueWide(key, name, reserved, type, data, size);
}

LONG WINAPI RecordDeleteKey(HKEY parent, LPCSTR path) {
    if (g_log) {
        RegistryCall call;
        call.kind = RegistryCall::DELETE_KEY;
        call.name = path ? path : "";
        g_log->Add(call);
    }
    return g_deleteKey(parent, path);
}

struct Patch {
    const char* function;
    void* replacement;
    void** original;
};

// Points this program's import of each function of ADVAPI32 at its
// replacement; answers how many were found.
int PatchImports(const Patch* patches, int count) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return 0;
    int found = 0;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        // Compared without regard to case, since the spelling of a library's name in the table may
        // vary.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), "ADVAPI32.dll") != 0)
            continue;
        // Two parallel tables: the first keeps the function names, the second holds the addresses
        // the loader filled in. They must advance together, so that a name found in one gives the
        // slot to change in the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (int i = 0; i < count; ++i) {
                if (strcmp(reinterpret_cast<const char*>(byName->Name), patches[i].function) != 0)
                    continue;
                DWORD protection = 0;
                // The table may lie in read-only memory, so the slot is made writable for the
                // change and then given its former protection back.
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                               &protection);
                // Kept from the first patching only. When a second log is built the slot already
                // holds the recorder, and storing that would make the recorder call itself without
                // end.
                if (*patches[i].original == nullptr)
                    *patches[i].original = reinterpret_cast<void*>(slots->u1.Function);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(patches[i].replacement);
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection,
                               &protection);
                ++found;
            }
        }
    }
    return found;
}

}  // namespace

RegistryCallLog::RegistryCallLog() {
    const Patch patches[] = {
        {"RegCreateKeyExA", reinterpret_cast<void*>(RecordCreate),
         reinterpret_cast<void**>(&g_create)},
        {"RegSetValueExA", reinterpret_cast<void*>(RecordSetValue),
         reinterpret_cast<void**>(&g_setValue)},
        {"RegDeleteKeyA", reinterpret_cast<void*>(RecordDeleteKey),
         reinterpret_cast<void**>(&g_deleteKey)},
    };
    installed_ = PatchImports(patches, 3) == 3;
    // Not every program writes wide texts.
    const Patch wide[] = {{"RegSetValueExW", reinterpret_cast<void*>(RecordSetValueWide),
                           reinterpret_cast<void**>(&g_setValueWide)}};
    PatchImports(wide, 1);
    if (installed_) g_log = this;
}

RegistryCallLog::~RegistryCallLog() {
    // The recorders stay in place and pass calls on unrecorded.
    if (g_log == this) g_log = nullptr;
}

std::vector<RegistryCall> RegistryCallLog::Calls(RegistryCall::Kind kind) const {
    std::vector<RegistryCall> chosen;
    for (const RegistryCall& call : calls_)
        if (call.kind == kind) chosen.push_back(call);
    return chosen;
}
