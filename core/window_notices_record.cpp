#include "core/window_notices_record.h"

#include "core/scoped.h"

namespace {

struct Stored {
    DWORD size;  // of this record, so that another layout is not read as this one
    DWORD owner;
    FILETIME ownerStarted;
    DWORD channels;
    DWORD hooks[2];
};

bool StartOf(HANDLE process, FILETIME* started) {
    FILETIME exited, kernel, user;
    return GetProcessTimes(process, started, &exited, &kernel, &user) != FALSE;
}

}  // namespace

bool ReadWindowNoticesRecord(WindowNoticesRecord* record) {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kWindowNoticesRecordPath, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    Stored stored = {};
    DWORD type = 0, size = sizeof(stored);
    if (RegQueryValueExA(key, kWindowNoticesRecordValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(&stored), &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != sizeof(stored) || stored.size != sizeof(stored))
        return false;
    record->owner = stored.owner;
    record->ownerStarted = stored.ownerStarted;
    record->channels = stored.channels;
    record->hooks[0] = stored.hooks[0];
    record->hooks[1] = stored.hooks[1];
    return true;
}

bool WriteWindowNoticesRecord(const WindowNoticesRecord& record) {
    HKEY key = nullptr;
    // Volatile: gone with the session, as the hooks are.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kWindowNoticesRecordPath, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    ScopedKey held(key);
    Stored stored = {sizeof(Stored), record.owner, record.ownerStarted, record.channels,
                     {record.hooks[0], record.hooks[1]}};
    return RegSetValueExA(held, kWindowNoticesRecordValue, 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(&stored), sizeof(stored)) == ERROR_SUCCESS;
}

void RemoveWindowNoticesRecord() {
    RegDeleteKeyA(HKEY_CURRENT_USER, kWindowNoticesRecordPath);
}

WindowNoticesRecord OwnWindowNoticesRecord() {
    WindowNoticesRecord record;
    record.owner = GetCurrentProcessId();
    StartOf(GetCurrentProcess(), &record.ownerStarted);
    return record;
}

bool WindowNoticesOwnerRuns(const WindowNoticesRecord& record) {
    if (record.owner == 0) return false;
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, record.owner));
    if (!process.Valid() || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return false;
    FILETIME started = {};
    return StartOf(process, &started) && CompareFileTime(&started, &record.ownerStarted) == 0;
}
