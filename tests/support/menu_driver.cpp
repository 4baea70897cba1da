/*
 * Drives a popup menu from a worker thread while the menu's own thread sits in its modal loop. The
 * constructor starts the worker, which polls for the menu window, copies its contents into plain
 * MenuEntry values and then posts the keys. The worker writes its results without a lock, so
 * Finish must join it before Items or Rect is read.
 */
#include "tests/support/menu_driver.h"

#include "tests/support/windows.h"

namespace {

constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU

std::vector<MenuEntry> ReadMenu(HMENU menu) {
    std::vector<MenuEntry> entries;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        MenuEntry entry;
        entry.id = GetMenuItemID(menu, position);
        entry.state = GetMenuState(menu, position, MF_BYPOSITION) & 0xFFFF;
        char text[MAX_PATH] = "";
        GetMenuStringA(menu, position, text, sizeof(text), MF_BYPOSITION);
        entry.text = text;
        if (HMENU sub = GetSubMenu(menu, position)) {
            // With a submenu the low byte holds the flags and the next one the item count: 0x0310,
            // a popup of three items, becomes 0x10.
            entry.state &= 0xFF;
            entry.items = ReadMenu(sub);
        }
        entries.push_back(entry);
    }
    return entries;
}

HWND OpenMenuWindow() {
    DWORD self = GetCurrentProcessId();
    return FindTopLevelWindow([self](HWND window, DWORD process, const std::string& className) {
        return process == self && className == "#32768" && IsWindowVisible(window);
    });
}

}  // namespace

MenuDriver::MenuDriver(std::vector<MenuKey> keys) : keys_(std::move(keys)) {
    thread_ = std::thread([this] { Run(); });
}

MenuDriver::~MenuDriver() { Finish(); }

bool MenuDriver::Finish() {
    if (thread_.joinable()) thread_.join();
    return opened_;
}

void MenuDriver::Run() {
    HWND window = nullptr;
    // 500 tries 20 ms apart wait about ten seconds; after that opened_ stays false.
    for (int i = 0; i < 500 && window == nullptr; ++i) {
        window = OpenMenuWindow();
        if (window == nullptr) Sleep(20);
    }
    if (window == nullptr) return;
    opened_ = true;
    GetWindowRect(window, &rect_);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, kGetMenu, 0, 0));
    if (menu != nullptr) items_ = ReadMenu(menu);
    for (const MenuKey& key : keys_) {
        if (key.character) {
            PostMessageA(window, WM_CHAR, key.code, 1);
        } else {
            // Posted, not sent, because the menu's modal loop takes its keys from the message
            // queue.
            PostMessageA(window, WM_KEYDOWN, key.code, 1);
            PostMessageA(window, WM_KEYUP, key.code, 0xC0000001);
        }
        // A submenu opens in its own window before the next key.
        Sleep(100);
    }
    // Without keys of its own the driver sends Escape, so that the blocked TrackPopupMenu can
    // return.
    if (keys_.empty()) {
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    }
}
