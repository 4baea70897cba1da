#include "tests/bench/message_box.h"

#include <utility>

namespace {

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
    Search* search = reinterpret_cast<Search*>(context);
    char name[16];
    if (!GetClassNameA(window, name, sizeof(name)) || lstrcmpA(name, "#32770") != 0) return TRUE;
    if (!IsWindowVisible(window)) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (search->processId != 0 && owner != search->processId) return TRUE;
    // A message box has the static text control 0xFFFF.
    if (GetDlgItem(window, 0xFFFF) == nullptr) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindBoxNow(DWORD processId) {
    Search search = {processId, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    std::string text(length + 1, '\0');
    int got = GetWindowTextA(window, &text[0], length + 1);
    text.resize(got > 0 ? got : 0);
    return text;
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
    MessageBoxInfo info;
    info.window = box;
    info.owner = GetWindow(box, GW_OWNER);
    info.caption = WindowText(box);
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text) info.text = WindowText(text);

    bool ok = GetDlgItem(box, IDOK) != nullptr, cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    bool yes = GetDlgItem(box, IDYES) != nullptr, no = GetDlgItem(box, IDNO) != nullptr;
    bool retry = GetDlgItem(box, IDRETRY) != nullptr, abort = GetDlgItem(box, IDABORT) != nullptr;
    if (abort) info.buttons = MB_ABORTRETRYIGNORE;
    else if (yes && no && cancel) info.buttons = MB_YESNOCANCEL;
    else if (yes && no) info.buttons = MB_YESNO;
    else if (retry && cancel) info.buttons = MB_RETRYCANCEL;
    else if (ok && cancel) info.buttons = MB_OKCANCEL;
    else info.buttons = MB_OK;

    // The icon control shows one of the system's shared icons.
    // The icon control's id differs between the platform (0x14) and Wine (0x440).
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
        CloseHandle(stop_);
    }
    return seen_;
}
