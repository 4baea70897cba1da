/*
 * Finds visible message boxes, reads what they show and answers them by posting button commands.
 * FindBoxNow searches the top-level windows once, WaitForMessageBox repeats that until a deadline,
 * and ReadMessageBox turns the window found into a MessageBoxInfo. The answerer chains these steps
 * on its own thread: find, read, record, press. Stop reads the shared record after joining that
 * thread, so no lock guards it.
 */
#include "tests/bench/message_box.h"

#include <utility>
#include <vector>

namespace {

struct Search {
    // Zero accepts a box of any process.
    DWORD processId;
    HWND found;
};

// Returning TRUE continues the enumeration and FALSE ends it, so the first window to pass every
// test is the one kept.
BOOL CALLBACK FindBox(HWND window, LPARAM context) {
    Search* search = reinterpret_cast<Search*>(context);
    // A class name longer than 15 characters arrives cut short, which is still enough to tell it
    // from the six characters compared here.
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
    // The result of EnumWindows is no guide, since it is also zero when the callback stops early
    // on a match; search.found alone tells.
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    // The extra place is for the terminator that GetWindowTextA writes. A caption of 5 characters
    // gets a buffer of 6, and the resize brings it back to 5.
    std::string text(length + 1, '\0');
    int got = GetWindowTextA(window, &text[0], length + 1);
    text.resize(got > 0 ? got : 0);
    return text;
}

// The pixels of an icon: a box of another process shows its own handle of
// a system icon, so handles cannot be compared across processes.
std::vector<BYTE> IconPixels(HICON icon) {
    // Stays empty on failure, so callers must test for that before comparing: two failed reads
    // would look equal.
    std::vector<BYTE> pixels;
    ICONINFO info;
    if (!icon || !GetIconInfo(icon, &info)) return pixels;
    // A monochrome icon has no colour bitmap, so its mask is compared instead.
    HBITMAP bitmap = info.hbmColor ? info.hbmColor : info.hbmMask;
    BITMAP shape;
    if (GetObjectA(bitmap, sizeof(shape), &shape)) {
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = shape.bmWidth;
        format.bmiHeader.biHeight = shape.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        // Rows of 32-bit pixels need no padding: a 32 by 32 icon takes 4096 bytes.
        pixels.resize(static_cast<size_t>(shape.bmWidth) * shape.bmHeight * 4);
        HDC screen = GetDC(nullptr);
        if (!GetDIBits(screen, bitmap, 0, shape.bmHeight, pixels.data(), &format, DIB_RGB_COLORS)) pixels.clear();
        ReleaseDC(nullptr, screen);
    }
    // GetIconInfo makes both bitmaps for the caller, who has to delete them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return pixels;
}

// What an icon control shows on the screen, and what a candidate icon drawn
// on the same background looks like: the fallback for a box of another
// process, whose icon handle means nothing here.
std::vector<COLORREF> ScreenPixels(HWND control, HICON candidate) {
    // A null candidate copies the control from the screen; otherwise the candidate is drawn. Both
    // ways share size and bitmap format, so the results can be compared pixel by pixel.
    std::vector<COLORREF> pixels;
    RECT area;
    GetClientRect(control, &area);
    // Caps the area at 32 by 32: a control of 20 by 40 yields 20 * 32 = 640 pixels.
    int width = area.right < 32 ? area.right : 32, height = area.bottom < 32 ? area.bottom : 32;
    if (width <= 0 || height <= 0) return pixels;
    // Another process's window DC cannot be read here; the screen can.
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (candidate == nullptr) {
        BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    } else {
        // The control's top left pixel is taken as the background, so that the transparent parts
        // of the candidate can match the screen.
        HBRUSH background = CreateSolidBrush(GetPixel(screen, origin.x, origin.y));
        RECT fill = {0, 0, width, height};
        FillRect(memory, &fill, background);
        DeleteObject(background);
        DrawIconEx(memory, 0, 0, candidate, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory, x, y));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}  // namespace

// The search comes before the deadline test, so a timeout of 0 still looks once. Unsigned
// subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND box = FindBoxNow(processId);
        if (box) return box;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(20);
    }
}

// Takes the whole of waitMs when the answer is true, and returns early once a box shows up.
bool NoMessageBoxAppears(DWORD processId, DWORD waitMs) { return WaitForMessageBox(processId, waitMs) == nullptr; }

MessageBoxInfo ReadMessageBox(HWND box) {
    // A box of another process paints in its own time; its icon is read
    // from the screen when its handle cannot be compared.
    DWORD_PTR painted = 0;
    // WM_NULL has no effect of its own; its return shows that the box's thread is handling
    // messages. The wait ends after 2 seconds or when the window hangs.
    SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &painted);
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    MessageBoxInfo info;
    info.window = box;
    info.owner = GetWindow(box, GW_OWNER);
    info.caption = WindowText(box);
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text) info.text = WindowText(text);

    bool ok = GetDlgItem(box, IDOK) != nullptr, cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    bool yes = GetDlgItem(box, IDYES) != nullptr, no = GetDlgItem(box, IDNO) != nullptr;
    bool retry = GetDlgItem(box, IDRETRY) != nullptr, abort = GetDlgItem(box, IDABORT) != nullptr;
    // The order matters: a box with Yes, No and Cancel also passes the plain Yes and No test, so
    // the fuller set is tried first. A box with a single button falls through to MB_OK.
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
        // Icons loaded with a null instance are shared by the system, so none of them is destroyed
        // here.
        for (const auto& candidate : icons) {
            if (LoadIconA(nullptr, candidate.first) == shown) info.icon = candidate.second;
        }
        // Zero means not recognised yet, so each slower comparison runs only when those before it
        // found nothing.
        if (info.icon == 0) {
            std::vector<BYTE> pixels = IconPixels(shown);
            for (const auto& candidate : icons) {
                if (!pixels.empty() && IconPixels(LoadIconA(nullptr, candidate.first)) == pixels)
                    info.icon = candidate.second;
            }
        }
        // The last resort compares what is visible, so a window covering the control would be
        // copied in its place.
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

// Posts what a real click would send: the id in the low word, BN_CLICKED in the high word and the
// button's handle. Posting returns without waiting for the box to close.
void PressMessageBoxButton(HWND box, int id) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<int> answers, DWORD processId)
    : answers_(std::move(answers)), processId_(processId), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // Started in the body, once the event and the answers that Run uses are ready.
    thread_ = std::thread([this] { Run(); });
}

// The thread uses this object's members, and destroying a joinable std::thread ends the program,
// so it is joined first.
MessageBoxAnswerer::~MessageBoxAnswerer() { Stop(); }

void MessageBoxAnswerer::Run() {
    HWND last = nullptr;
    // The wait is both the 20 ms pause between searches and the check for a stop request.
    while (WaitForSingleObject(stop_, 20) == WAIT_TIMEOUT) {
        HWND box = FindBoxNow(processId_);
        // A box can stay visible for a while after its button was pressed; remembering it avoids a
        // second answer.
        if (!box || box == last) continue;
        // Let the dialog finish laying itself out before it is read.
        Sleep(50);
        MessageBoxInfo info = ReadMessageBox(box);
        size_t index = seen_.size();
        // Boxes take the answers in turn and the last one repeats: with {IDYES, IDNO}, a third box
        // gets IDNO. An empty list means IDOK.
        int answer = answers_.empty() ? IDOK : answers_[index < answers_.size() ? index : answers_.size() - 1];
        seen_.push_back(info);
        last = box;
        PressMessageBoxButton(box, answer);
    }
}

std::vector<MessageBoxInfo> MessageBoxAnswerer::Stop() {
    // True for the first call only, so the event is closed once and later calls just return the
    // record. The join precedes the close because Run waits on that handle.
    if (thread_.joinable()) {
        SetEvent(stop_);
        thread_.join();
        CloseHandle(stop_);
    }
    return seen_;
}
