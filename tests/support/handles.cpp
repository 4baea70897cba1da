#include "tests/support/handles.h"

#include <string.h>

#include <vector>

namespace {

// SystemHandleInformation's record: a count, then one entry per handle.
const ULONG kSystemHandleInformation = 16;
struct HandleEntry {
    ULONG process;
    BYTE type;
    BYTE flags;
    USHORT value;
    void* object;
    ACCESS_MASK access;
};
static_assert(sizeof(HandleEntry) == 16, "the 32-bit form of a handle entry");

using QueryProc = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

}  // namespace

int HandleCountOf(DWORD process, HANDLE kind) {
    static const QueryProc query = reinterpret_cast<QueryProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    std::vector<BYTE> buffer(64 * 1024);
    LONG status;
    for (;;) {
        ULONG needed = 0;
        status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                       &needed);
        if (status != kInfoLengthMismatch || buffer.size() >= (64u << 20)) break;
        buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
    }
    if (status != 0 || buffer.size() < sizeof(ULONG)) return -1;
    ULONG count = 0;
    memcpy(&count, buffer.data(), sizeof(count));
    if (count > (buffer.size() - sizeof(ULONG)) / sizeof(HandleEntry)) return -1;
    const HandleEntry* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG));
    int type = -1;
    if (kind != nullptr) {
        const ULONG self = GetCurrentProcessId();
        const USHORT value = static_cast<USHORT>(reinterpret_cast<UINT_PTR>(kind));
        for (ULONG i = 0; i < count && type < 0; ++i)
            if (entries[i].process == self && entries[i].value == value) type = entries[i].type;
        if (type < 0) return -1;
    }
    int held = 0;
    for (ULONG i = 0; i < count; ++i)
        if (entries[i].process == process && (type < 0 || entries[i].type == type)) ++held;
    return held;
}
