#include "tests/support/message_box.h"

#include <utility>
#include <vector>

#include "core/scoped.h"
#include "tests/support/files.h"
#include "tests/support/windows.h"

namespace {

HWND FindBoxNow(DWORD processId) {
    return FindTopLevelWindow([processId](HWND window, DWORD process, const std::string& className) {
        // A message box is a visible dialog with the static text control 0xFFFF.
        return className == "#32770" && IsWindowVisible(window) &&
               (processId == 0 || process == processId) && GetDlgItem(window, 0xFFFF) != nullptr;
    });
}

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    std::string text(length + 1, '\0');
    int got = GetWindowTextA(window, &text[0], length + 1);
    text.resize(got > 0 ? got : 0);
    return text;
}

std::string WindowTextUtf8(HWND window) {
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], static_cast<int>(text.size()));
    text.resize(got > 0 ? got : 0);
    return WideUtf8(text);
}

// What an icon control shows on the screen, and what a candidate icon drawn
// on the same background looks like: the fallback for a box of another
// process, whose icon handle means nothing here.
std::vector<COLORREF> ScreenPixels(HWND control, HICON candidate) {
    std::vector<COLORREF> pixels;
    RECT area;
    GetClientRect(control, &area);
    int width = area.right < 32 ? area.right : 32, height = area.bottom < 32 ? area.bottom : 32;
    if (width <= 0 || height <= 0) return pixels;
    // Another process's window DC cannot be read here; the screen can.
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    WindowDc screen(nullptr);
    MemoryDc memory(screen.Dc());
    ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.Dc(), width, height));
    ScopedSelect selected(memory.Dc(), bitmap);
    if (candidate == nullptr) {
        BitBlt(memory.Dc(), 0, 0, width, height, screen.Dc(), origin.x, origin.y, SRCCOPY);
    } else {
        ScopedGdiObject<HBRUSH> background(CreateSolidBrush(GetPixel(screen.Dc(), origin.x, origin.y)));
        RECT fill = {0, 0, width, height};
        FillRect(memory.Dc(), &fill, background);
        DrawIconEx(memory.Dc(), 0, 0, candidate, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory.Dc(), x, y));
    return pixels;
}

}  // namespace

HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND box = FindBoxNow(processId);
        if (box) return box;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(20);
    }
}

bool NoMessageBoxAppears(DWORD processId, DWORD waitMs) { return WaitForMessageBox(processId, waitMs) == nullptr; }

MessageBoxInfo ReadMessageBox(HWND box) {
    // A box of another process paints in its own time; its icon is read
    // from the screen when its handle cannot be compared.
    DWORD_PTR painted = 0;
    SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &painted);
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    MessageBoxInfo info;
    info.window = box;
    info.owner = GetWindow(box, GW_OWNER);
    info.caption = WindowText(box);
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text) {
        info.text = WindowText(text);
        info.textUtf8 = WindowTextUtf8(text);
    }

    bool ok = GetDlgItem(box, IDOK) != nullptr, cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    bool yes = GetDlgItem(box, IDYES) != nullptr, no = GetDlgItem(box, IDNO) != nullptr;
    bool retry = GetDlgItem(box, IDRETRY) != nullptr, abort = GetDlgItem(box, IDABORT) != nullptr;
    if (abort) info.buttons = MB_ABORTRETRYIGNORE;
    else if (yes && no && cancel) info.buttons = MB_YESNOCANCEL;
    else if (yes && no) info.buttons = MB_YESNO;
    else if (retry && cancel) info.buttons = MB_RETRYCANCEL;
    else if (ok && cancel) info.buttons = MB_OKCANCEL;
    else info.buttons = MB_OK;

    // The icon control shows one of the system's shared icons; its id is
    // 0x14 on the platform and 0x440 under Wine.
    HWND iconControl = GetDlgItem(box, 0x14);
    if (iconControl == nullptr) iconControl = GetDlgItem(box, 0x440);
    HICON shown = iconControl ? reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETICON, 0, 0)) : nullptr;
    if (shown && iconControl && IsWindowVisible(iconControl)) {
        const std::pair<LPCSTR, UINT> icons[] = {{IDI_EXCLAMATION, MB_ICONWARNING},
                                                 {IDI_HAND, MB_ICONERROR},
                                                 {IDI_QUESTION, MB_ICONQUESTION},
                                                 {IDI_ASTERISK, MB_ICONINFORMATION}};
        for (const auto& candidate : icons) {
            if (LoadIconA(nullptr, candidate.first) == shown) info.icon = candidate.second;
        }
        // A box of another process shows its own handle of the icon.
        if (info.icon == 0) {
            std::vector<COLORREF> onScreen = ScreenPixels(iconControl, nullptr);
            for (const auto& candidate : icons) {
                if (!onScreen.empty() && ScreenPixels(iconControl, LoadIconA(nullptr, candidate.first)) == onScreen)
                    info.icon = candidate.second;
            }
        }
    }
    return info;
}

void PressMessageBoxButton(HWND box, int id) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<int> answers, DWORD processId)
    : answers_(std::move(answers)), processId_(processId), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] { Run(); });
}

MessageBoxAnswerer::~MessageBoxAnswerer() { Stop(); }

void MessageBoxAnswerer::Run() {
    HWND last = nullptr;
    while (WaitForSingleObject(stop_, 20) == WAIT_TIMEOUT) {
        HWND box = FindBoxNow(processId_);
        if (!box || box == last) continue;
        // Let the dialog finish laying itself out before it is read.
        Sleep(50);
        MessageBoxInfo info = ReadMessageBox(box);
        size_t index = seen_.size();
        int answer = answers_.empty() ? IDOK : answers_[index < answers_.size() ? index : answers_.size() - 1];
        seen_.push_back(info);
        last = box;
        PressMessageBoxButton(box, answer);
    }
}

std::vector<MessageBoxInfo> MessageBoxAnswerer::Stop() {
    if (thread_.joinable()) {
        SetEvent(stop_);
        thread_.join();
        stop_.Reset();
    }
    return seen_;
}
