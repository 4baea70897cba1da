/*
 * Runs a list of steps against popup menus from a thread of its own, while the thread that opened
 * the menu sits in the menu's loop. Each step waits for a window and menu pair that no earlier
 * step had, then gets a snapshot of its items, their screen rectangles and the pixels on the
 * screen. A step that finds no new menu within the wait sends Escape to what is open and ends the
 * run, leaving complete false. The thread fills menus and complete without a lock, so a test reads
 * them after Join.
 */
#include "moskin/tests/menu_script.h"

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

// A submenu's window may be the one an earlier submenu had: a menu shown is
// told apart by its window and its menu together.
struct Shown {
    HWND window;
    HMENU menu;
    // Both halves must match. If a submenu reuses window A with menu 2 after menu 1 was shown
    // there, the pair is new and the next step takes it, where the window alone would look already
    // seen.
    bool operator==(const Shown& other) const {
        return window == other.window && menu == other.menu;
    }
};

HMENU MenuOf(HWND window) {
    // MN_GETHMENU: the menu is this process's, so its handle can be read.
    return reinterpret_cast<HMENU>(SendMessageA(window, 0x01E1, 0, 0));
}

ReadMenu Read(HWND window) {
    ReadMenu read;
    read.window = window;
    GetWindowRect(window, &read.rect);
    HMENU menu = MenuOf(window);
    read.menu = menu;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        ReadItem item;
        char text[512] = "";
        GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
        item.text = text;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_BITMAP;
        if (GetMenuItemInfoA(menu, i, TRUE, &info)) {
            item.separator = (info.fType & MFT_SEPARATOR) != 0;
            item.grayed = (info.fState & MFS_GRAYED) != 0;
            item.popup = info.hSubMenu != nullptr;
            item.drawnIcon = info.hbmpItem == HBMMENU_CALLBACK;
        }
        GetMenuItemRect(nullptr, menu, i, &item.rect);
        read.items.push_back(item);
    }
    // The pixels are taken over the same rectangle as rect, which Varied relies on to turn a
    // screen point into an index. They must be read while the menu is still up, before the step
    // can close it.
    read.pixels = ScreenPixels(read.rect);
    return read;
}

}  // namespace

std::vector<std::string> ReadMenu::Texts() const {
    std::vector<std::string> texts;
    for (const ReadItem& item : items) texts.push_back(item.separator ? "-" : item.text);
    return texts;
}

bool ReadMenu::Varied(const RECT& area) const {
    const int width = rect.right - rect.left;
    COLORREF first = CLR_INVALID;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            // The pixels run row by row from the menu's top left corner. In a menu at 100, 50 and
            // 200 wide, the point 105, 52 is at 2 * 200 + 5 = 405.
            int at = (y - rect.top) * width + (x - rect.left);
            // The index alone is not enough of a bound: an x past the right edge would land in the
            // next row. Points outside the menu are skipped, so an area wholly outside it, or an
            // empty one, gives false.
            if (x < rect.left || x >= rect.right || at < 0 || at >= static_cast<int>(pixels.size()))
                continue;
            if (first == CLR_INVALID) first = pixels[at];
            if (pixels[at] != first) return true;
        }
    }
    return false;
}

const ReadItem* ReadMenu::Item(const std::string& text) const {
    for (const ReadItem& item : items)
        if (item.text == text) return &item;
    return nullptr;
}

MenuScript::MenuScript(std::vector<Step> steps, DWORD waitMs)
    : thread_([this, steps, waitMs] {
          std::vector<Shown> seen;
          for (const Step& step : steps) {
              HWND next = nullptr;
              for (DWORD waited = 0; next == nullptr && waited < waitMs; waited += 10) {
                  Sleep(10);
                  for (HWND window : ShownMenuWindows()) {
                      Shown shown = {window, MenuOf(window)};
                      // The search does not stop at the first match, so of several new windows the
                      // last one listed is taken.
                      if (std::find(seen.begin(), seen.end(), shown) == seen.end()) next = window;
                  }
              }
              if (next == nullptr) {
                  // Whatever is open goes, so that the test's thread comes out.
                  for (HWND window : ShownMenuWindows())
                      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
                  for (HWND window : ShownMenuWindows())
                      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
                  return;
              }
              // Let the menu finish its first paint before it is read.
              Sleep(50);
              // The menu is asked for again after the pause, so that the pair recorded is the one
              // about to be read.
              seen.push_back({next, MenuOf(next)});
              menus.push_back(Read(next));
              step(menus.back());
          }
          complete = true;
      }) {}

void MenuScript::Join() {
    if (thread_.joinable()) thread_.join();
}

MenuScript::Step Keys(std::vector<WPARAM> keys) {
    return [keys](const ReadMenu& menu) {
        for (WPARAM key : keys) {
            // The menu's loop takes keys from any of its windows; a key may
            // have closed the one read.
            HWND target = IsWindowVisible(menu.window) ? menu.window : nullptr;
            if (target == nullptr) {
                // With no menu window left the target stays null. PostMessage then posts to the
                // calling thread's own queue, so the remaining keys reach no menu.
                std::vector<HWND> shown = ShownMenuWindows();
                if (!shown.empty()) target = shown.front();
            }
            PostMessageA(target, WM_KEYDOWN, key, 0);
            PostMessageA(target, WM_KEYUP, key, 0xC0000000);
            Sleep(50);
        }
    };
}

MenuScript::Step Letters(const std::string& letters) {
    return [letters](const ReadMenu& menu) {
        for (char letter : letters) {
            // Letters go to the window that was read for as long as the step runs; unlike Keys, it
            // does not look for another one if that closes.
            PostMessageA(menu.window, WM_CHAR, static_cast<unsigned char>(letter), 0);
            Sleep(30);
        }
    };
}

MenuScript::Step ClickItem(const std::string& text) {
    return [text](const ReadMenu& menu) {
        const ReadItem* item = menu.Item(text);
        if (item != nullptr) Click(CenterOf(item->rect));
    };
}

MenuScript::Step Look() {
    // The step still uses up one menu: the script waits for it and stores its snapshot, then goes
    // on to the next.
    return [](const ReadMenu&) {};
}
