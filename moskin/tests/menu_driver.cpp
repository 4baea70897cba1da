/*
 * Drives popup menus from a second thread while the test's thread is held in a menu's own loop.
 * For each step the thread polls for a menu window whose handle it has not met, reads the items
 * into a snapshot, keeps that in menus and hands it to the step. The functions at the end build
 * such steps, which post keys or characters to the window or click an item at its recorded place.
 * The snapshots and the complete flag are shared with the test without a lock, so they are to be
 * read after Join.
 */
#include "moskin/tests/menu_driver.h"

#include <algorithm>

#include "moskin/tests/stage.h"

namespace {

std::vector<HWND> ShownMenuWindows() {
    std::vector<HWND> windows;
    for (HWND window = FindWindowExA(nullptr, nullptr, "#32768", nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, "#32768", nullptr))
        if (IsWindowVisible(window)) windows.push_back(window);
    return windows;
}

ReadMenu Read(HWND window) {
    ReadMenu read;
    read.window = window;
    GetWindowRect(window, &read.rect);
    // MN_GETHMENU: the menu is this process's, so its handle can be read.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, 0x01E1, 0, 0));
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        ReadItem item;
        char text[512] = "";
        GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
        item.text = text;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_BITMAP;
        // When this query fails the item is still recorded, with its flags as ReadItem starts
        // them, so that positions in items match those in the menu.
        if (GetMenuItemInfoA(menu, i, TRUE, &info)) {
            item.separator = (info.fType & MFT_SEPARATOR) != 0;
            item.grayed = (info.fState & MFS_GRAYED) != 0;
            item.popup = info.hSubMenu != nullptr;
            item.drawnIcon = info.hbmpItem == HBMMENU_CALLBACK;
        }
        GetMenuItemRect(nullptr, menu, i, &item.rect);
        read.items.push_back(item);
    }
    return read;
}

}  // namespace

std::vector<std::string> ReadMenu::Texts() const {
    std::vector<std::string> texts;
    for (const ReadItem& item : items) texts.push_back(item.separator ? "-" : item.text);
    return texts;
}

const ReadItem* ReadMenu::Item(const std::string& text) const {
    for (const ReadItem& item : items)
        if (item.text == text) return &item;
    return nullptr;
}

MenuDriver::MenuDriver(std::vector<Step> steps, DWORD waitMs)
    : thread_([this, steps, waitMs] {
          std::vector<HWND> seen;
          for (const Step& step : steps) {
              HWND next = nullptr;
              // Only the sleeps count towards the limit: with waitMs at 5000 there are at most 500
              // polls, and the time spent listing windows comes on top.
              for (DWORD waited = 0; next == nullptr && waited < waitMs; waited += 10) {
                  Sleep(10);
                  for (HWND window : ShownMenuWindows())
                      if (std::find(seen.begin(), seen.end(), window) == seen.end()) next = window;
              }
              if (next == nullptr) {
                  // Whatever is open goes, so that the test's thread comes out.
                  for (HWND window : ShownMenuWindows())
                      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
                  // The windows are listed afresh, so that a menu still open after the first round
                  // gets another Escape.
                  for (HWND window : ShownMenuWindows())
                      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
                  return;
              }
              seen.push_back(next);
              // Let the menu finish its first paint before it is read.
              Sleep(50);
              menus.push_back(Read(next));
              step(menus.back());
          }
          // Reached only when each step found its menu; the early return above skips it.
          complete = true;
      }) {}

void MenuDriver::Join() {
    // The check lets Join be called more than once, since joining a thread a second time would
    // throw.
    if (thread_.joinable()) thread_.join();
}

MenuDriver::Step Keys(std::vector<WPARAM> keys) {
    return [keys](const ReadMenu& menu) {
        for (WPARAM key : keys) {
            PostMessageA(menu.window, WM_KEYDOWN, key, 0);
            PostMessageA(menu.window, WM_KEYUP, key, 0xC0000000);
            Sleep(30);
        }
    };
}

MenuDriver::Step Letters(const std::string& letters) {
    return [letters](const ReadMenu& menu) {
        for (char letter : letters) {
            // The cast keeps a letter above 0x7F from being sign-extended: 0xE9 goes out as 233,
            // not as a huge WPARAM.
            PostMessageA(menu.window, WM_CHAR, static_cast<unsigned char>(letter), 0);
            Sleep(30);
        }
    };
}

MenuDriver::Step ClickItem(const std::string& text) {
    return [text](const ReadMenu& menu) {
        const ReadItem* item = menu.Item(text);
        // With no item of that text nothing is clicked, and the menu stays as it is.
        if (item != nullptr) Click(CenterOf(item->rect));
    };
}

MenuDriver::Step Look() {
    return [](const ReadMenu&) {};
}
