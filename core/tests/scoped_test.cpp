// The scoped owners give back what they hold on leaving their scope, once,
// also after a move.
#include "core/scoped.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace {

// Asks about the bare value after its owner is gone. Handle values are reused, so the answer only
// means something while no new handle has been opened since the close.
bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(ScopedHandle, ClosesOnceAtTheEndOfItsScope) {
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, raw);
    {
        // Declared outside the inner block so that it outlives the owner it takes the handle from.
        // The inner owner's destructor then runs while the event should still be open.
        ScopedHandle outer;
        {
            ScopedHandle inner(raw);
            EXPECT_TRUE(inner.Valid());
            outer = std::move(inner);
            EXPECT_FALSE(inner.Valid());
        }
        // The moved-from owner closed nothing.
        EXPECT_TRUE(IsOpenHandle(raw));
        EXPECT_EQ(raw, outer.Get());
    }
    EXPECT_FALSE(IsOpenHandle(raw));
}

TEST(ScopedHandle, ReleaseLetsGoWithoutClosing) {
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, raw);
    {
        ScopedHandle owner(raw);
        EXPECT_EQ(raw, owner.Release());
    }
    // The owner's scope has ended and the event is still open, so closing it is now up to the
    // test.
    EXPECT_TRUE(IsOpenHandle(raw));
    CloseHandle(raw);
}

TEST(ScopedKey, OpensIntoItselfAndClosesOnLeaving) {
    HKEY raw = nullptr;
    {
        ScopedKey key;
        // The failed open comes first to show that it leaves the key empty and that the same
        // object can be opened afterwards.
        EXPECT_NE(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, "Software\\No Such Key Of Corvane"));
        EXPECT_FALSE(key.Valid());
        ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, "Software"));
        // Copied as a bare value, because the key can no longer be asked for it once its scope has
        // ended.
        raw = key.Get();
        DWORD subkeys = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    // The same query succeeded inside the scope, so its failure here comes from the closed handle
    // and not from the arguments.
    EXPECT_NE(ERROR_SUCCESS, RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// A created key lasts: the registry lets only a lasting key hold lasting
// subkeys (a volatile one refuses them), so one is made below it.
TEST(ScopedKey, CreatesLastingKeys) {
    const char path[] = "Software\\Corvane Scoped Key Test";
    // RegCreateKeyEx opens a key that already exists and ignores the option asked for, so a
    // leftover key would say nothing about how Create makes one. The result is not checked:
    // normally there is nothing to delete.
    RegDeleteTreeA(HKEY_CURRENT_USER, path);
    {
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, path));
        HKEY child = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key, "Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_WRITE, nullptr, &child, nullptr));
        if (child) RegCloseKey(child);
    }
    // A volatile key refuses the same, so the check above tells them apart.
    HKEY fleeting = nullptr;
    // The volatile key can sit below the lasting one, since the registry refuses only the reverse.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvane Scoped Key Test\\Fleeting",
                                             0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &fleeting,
                                             nullptr));
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, RegCreateKeyExA(fleeting, "Lasting", 0, nullptr,
                                                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                                            &child, nullptr));
    if (child) RegCloseKey(child);
    RegCloseKey(fleeting);
    // Deletes the whole tree, "Lasting" and "Fleeting" included, so the test leaves no key behind.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_CURRENT_USER, path));
}

TEST(ScopedFind, EndsTheSearch) {
    char folder[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(folder, MAX_PATH), 0u);
    WIN32_FIND_DATAA entry;
    ScopedFind search(FindFirstFileA((std::string(folder) + "\\*").c_str(), &entry));
    ASSERT_TRUE(search.Valid());
    // A search handle that works is passed straight to the platform call. The first entry was
    // already taken by FindFirstFileA, so this reads the second.
    EXPECT_TRUE(FindNextFileA(search, &entry));
    search.Reset();
    EXPECT_FALSE(search.Valid());
    // A failed search gives INVALID_HANDLE_VALUE, not null, so the owner has to take that value as
    // holding nothing.
    ScopedFind none(FindFirstFileA("Z:\\no\\such\\folder\\*", &entry));
    EXPECT_FALSE(none.Valid());
}

TEST(LockHold, HoldsTheLockForItsScopeOnly) {
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    // The attempt needs a thread of its own: a critical section lets its holder enter again, so
    // trying from the test's thread would succeed even while it is held. The join makes sure the
    // answer is written before it is returned.
    auto takenElsewhere = [&lock] {
        bool taken = false;
        std::thread([&] {
            taken = TryEnterCriticalSection(&lock) != FALSE;
            if (taken) LeaveCriticalSection(&lock);
        }).join();
        return taken;
    };
    {
        LockHold hold(&lock);
        // Recursive on the holding thread.
        LockHold again(&lock);
        EXPECT_FALSE(takenElsewhere());
    }
    // The lock was entered twice and is free only after both holds have left it, so this fails if
    // either one kept its entry.
    EXPECT_TRUE(takenElsewhere());
    { LockHold nothing(nullptr); }
    // No hold may be left by now, as deleting a critical section that is still owned leaves its
    // state undefined.
    DeleteCriticalSection(&lock);
}

TEST(ScopedSelect, PutsTheOldObjectBackAndTheBrushGoes) {
    MemoryDc memory(nullptr);
    ASSERT_NE(nullptr, memory.Dc());
    HGDIOBJ original = GetCurrentObject(memory.Dc(), OBJ_BRUSH);
    HBRUSH raw = nullptr;
    {
        // The brush must be declared before the selection. Destructors run in reverse, so the old
        // brush is selected back first, and GDI can then delete this one, which it could not while
        // it was still selected.
        ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(1, 2, 3)));
        raw = brush.Get();
        ScopedSelect selected(memory.Dc(), brush);
        EXPECT_EQ(raw, GetCurrentObject(memory.Dc(), OBJ_BRUSH));
    }
    EXPECT_EQ(original, GetCurrentObject(memory.Dc(), OBJ_BRUSH));
    // GetObjectType gives 0 for a handle that is no longer an object, which shows that the brush
    // was deleted.
    EXPECT_EQ(0u, GetObjectType(raw));
}

TEST(ComScope, StopsWhatItStartedOnItsThread) {
    // COM is started per thread, so a fresh thread keeps the result independent of what the test
    // runner's thread has done.
    std::thread([] {
        {
            ComScope com;
            EXPECT_EQ(S_OK, com.Result());
            ComScope nested;
            // S_FALSE means COM was already started here. It is still a success and needs its own
            // CoUninitialize.
            EXPECT_EQ(S_FALSE, nested.Result());
        }
        // Both starts were stopped: the thread may choose another model now.
        HRESULT free = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // With a start left open this would be RPC_E_CHANGED_MODE, or S_FALSE if the model were
        // the same. S_OK needs both to be undone.
        EXPECT_EQ(S_OK, free);
        if (SUCCEEDED(free)) CoUninitialize();
    }).join();
}

}  // namespace
