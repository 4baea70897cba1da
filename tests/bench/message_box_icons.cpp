/*
 * Recognises a message box's icon by its handle alone and offers an answering thread that records
 * the icon found that way. Each round finds a box, reads it, overrides the icon, stores the record
 * and then posts the answer. The record is handed out after the thread is joined.
 */
#include "tests/bench/message_box_icons.h"

#include <utility>

UINT ReadMessageBoxIcon(HWND box) {
    const std::pair<LPCSTR, UINT> icons[] = {{IDI_EXCLAMATION, MB_ICONWARNING},
                                             {IDI_HAND, MB_ICONERROR},
                                             {IDI_QUESTION, MB_ICONQUESTION},
                                             {IDI_ASTERISK, MB_ICONINFORMATION}};
    // A control that is missing, hidden or without an icon passes the turn to the next id.
    for (int id : {0x14, 1088}) {
        HWND control = GetDlgItem(box, id);
        if (control == nullptr || !IsWindowVisible(control)) continue;
        HICON shown = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
        if (shown == nullptr) continue;
        for (const auto& candidate : icons)
            if (LoadIconA(nullptr, candidate.first) == shown) return candidate.second;
    }
    return 0;
}

IconReadingAnswerer::IconReadingAnswerer(std::vector<int> answers, DWORD processId)
    : answers_(std::move(answers)),
      processId_(processId),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] { Run(); });
}

IconReadingAnswerer::~IconReadingAnswerer() {
    Stop();
}

void IconReadingAnswerer::Run() {
    HWND last = nullptr;
    while (WaitForSingleObject(stop_, 20) == WAIT_TIMEOUT) {
        // A timeout of 0 makes this a single search without sleeping.
        HWND box = WaitForMessageBox(processId_, 0);
        if (!box || box == last) continue;
        // Let the dialog finish laying itself out before it is read.
        Sleep(50);
        MessageBoxInfo info = ReadMessageBox(box);
        // Replaces the value from ReadMessageBox even when the result is 0.
        info.icon = ReadMessageBoxIcon(box);
        size_t index = seen_.size();
        // Answers {IDYES, IDNO} give a third box IDNO.
        int answer = answers_.empty()
                         ? IDOK
                         : answers_[index < answers_.size() ? index : answers_.size() - 1];
        seen_.push_back(info);
        last = box;
        PressMessageBoxButton(box, answer);
    }
}

std::vector<MessageBoxInfo> IconReadingAnswerer::Stop() {
    if (thread_.joinable()) {
        // Run must have left its wait before the event is closed.
        SetEvent(stop_);
        thread_.join();
        CloseHandle(stop_);
    }
    return seen_;
}
