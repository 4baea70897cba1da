// The interfaces seen from outside: a plain C caller reaches each operation
// by its slot, with its arguments and answer intact.
#include <gtest/gtest.h>

#include <string>

#include "kit/shell_api.h"
#include "kit/tests/abi_slots.h"
#include "notify/notification_manager.h"

namespace {

// Each operation records its name and arguments and answers a value of its own.
std::string g_call;

// Puts a space before each value, so a name plus its arguments reads as one string: "Start" with 5
// and 6 becomes "Start 5 6". Values are widened to uintptr_t and printed in decimal, so messages
// appear by number.
std::string Args(std::initializer_list<uintptr_t> values) {
    std::string text;
    for (uintptr_t v : values) {
        text += ' ';
        text += std::to_string(v);
    }
    return text;
}

uintptr_t U(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The interfaces are separate bases of one object, so a pointer to one is in general not a pointer
// to the other. Each method overwrites g_call, so a test must read it before the next call.
class TaskLike final : public DestroyableService, public ShellList {
public:
    HRESULT Start(HINSTANCE instance, HWND parent) override {
        g_call = "Start" + Args({U(instance), U(parent)});
        return 11;
    }
    HRESULT Stop() override {
        g_call = "Stop";
        return 12;
    }
    // Returns the object without freeing it, because the test keeps it on the stack. The answer is
    // converted to DestroyableService*, the same base address the caller passed in.
    DestroyableService* DestroyService(UINT flags) override {
        g_call = "DestroyService" + Args({flags});
        return this;
    }
    HRESULT GetCount(LONG* count) override {
        g_call = "GetCount";
        *count = 3;
        return 21;
    }
    HRESULT GetItem(LONG index, void** item) override {
        g_call = "GetItem" + Args({static_cast<uintptr_t>(index)});
        *item = this;
        return 22;
    }
    HRESULT Command(LONG index, UINT message) override {
        g_call = "Command" + Args({static_cast<uintptr_t>(index), message});
        return 23;
    }
};

class WindowLike final : public ShellWindow, public ShellService {
public:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        g_call = "HandleMessage" + Args({U(window), message, wParam, static_cast<uintptr_t>(lParam)});
        return 31;
    }
    HWND GetWindow() override {
        g_call = "GetWindow";
        return reinterpret_cast<HWND>(0x1234);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        g_call = "SendMessage" + Args({message, wParam, static_cast<uintptr_t>(lParam)});
        return 33;
    }
    BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        g_call = "PostMessage" + Args({message, wParam, static_cast<uintptr_t>(lParam)});
        // Not TRUE, so a caller that reduced the BOOL to 0 or 1 would be noticed.
        return 34;
    }
    HRESULT Start(HINSTANCE, HWND) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
};

// ShellTree is the second base here, so a call on it must also get from that base back to the
// whole object before it can reach node_.
class TreeLike final : public ShellService, public ShellTree {
public:
    HRESULT Start(HINSTANCE, HWND) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Find(LPCSTR name, LaunchNode** node) override {
        g_call = std::string("Find ") + name;
        *node = &node_;
        return 41;
    }
    HRESULT Execute(LaunchNode* node, UINT message) override {
        g_call = "Execute" + Args({U(node), message});
        return 42;
    }
    // Lives in the object so that the address Find hands out stays valid for the later Execute.
    LaunchNode node_ = {};
};

TEST(InterfaceSlots, ShellServiceWithDestroyServiceAndShellList) {
    TaskLike object;
    void* service = static_cast<DestroyableService*>(&object);
    EXPECT_EQ(11, CService_Start(service, reinterpret_cast<HINSTANCE>(5), reinterpret_cast<HWND>(6)));
    EXPECT_EQ("Start 5 6", g_call);
    EXPECT_EQ(12, CService_Stop(service));
    EXPECT_EQ("Stop", g_call);
    EXPECT_EQ(service, CService_DestroyService(service, 1));
    EXPECT_EQ("DestroyService 1", g_call);

    // The cast to ShellList* must come before the conversion to void*: it moves the pointer to
    // that base, which a void* made straight from &object would not do.
    void* list = static_cast<ShellList*>(&object);
    LONG count = 0;
    EXPECT_EQ(21, CList_GetCount(list, &count));
    EXPECT_EQ(3, count);
    void* item = nullptr;
    EXPECT_EQ(22, CList_GetItem(list, 2, &item));
    EXPECT_EQ("GetItem 2", g_call);
    // GetItem stores its this, a TaskLike*, so item is compared with the whole object's address,
    // not with list.
    EXPECT_EQ(&object, item);
    EXPECT_EQ(23, CList_Command(list, 1, WM_RBUTTONUP));
    // WM_RBUTTONUP is 0x0205, which is 517 in decimal.
    EXPECT_EQ("Command 1 517", g_call);
}

TEST(InterfaceSlots, ShellWindow) {
    WindowLike object;
    void* window = static_cast<ShellWindow*>(&object);
    EXPECT_EQ(31, CWindow_HandleMessage(window, reinterpret_cast<HWND>(7), WM_PAINT, 8, 9));
    EXPECT_EQ("HandleMessage 7 15 8 9", g_call);
    EXPECT_EQ(reinterpret_cast<HWND>(0x1234), CWindow_GetWindow(window));
    EXPECT_EQ("GetWindow", g_call);
    EXPECT_EQ(33, CWindow_SendMessage(window, WM_USER, 1, 2));
    EXPECT_EQ("SendMessage 1024 1 2", g_call);
    EXPECT_EQ(34, CWindow_PostMessage(window, WM_USER + 1, 3, 4));
    EXPECT_EQ("PostMessage 1025 3 4", g_call);
}

TEST(InterfaceSlots, ShellTree) {
    TreeLike object;
    void* tree = static_cast<ShellTree*>(&object);
    void* node = nullptr;
    EXPECT_EQ(41, CTree_Find(tree, "Programs", &node));
    EXPECT_EQ("Find Programs", g_call);
    EXPECT_EQ(&object.node_, node);
    EXPECT_EQ(42, CTree_Execute(tree, node, WM_COMMAND));
    // The node's address can differ between runs, so the expected text is built from it;
    // WM_COMMAND is 0x0111, or 273.
    EXPECT_EQ("Execute " + std::to_string(U(node)) + " 273", g_call);
}

TEST(InterfaceSlots, RealServiceThroughItsTable) {
    ShellService* manager = NewNotificationManager();
    ASSERT_NE(nullptr, manager);
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    // A null instance is refused, and the same object must still start afterwards with a valid
    // one.
    EXPECT_EQ(E_INVALIDARG, CService_Start(manager, nullptr, window));
    EXPECT_EQ(S_OK, CService_Start(manager, GetModuleHandleA(nullptr), window));
    EXPECT_EQ(S_OK, CService_Stop(manager));
    DestroyWindow(window);
}

}  // namespace
