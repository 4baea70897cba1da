// A program holding text it has not saved, as an editor does: a window
// "Unsaved Text" (class CorvaneUnsavedText) with an edit control. Asked
// whether the session may end, it asks its user in a box (caption "Unsaved
// Text", Yes / No / Cancel) whether to save, and answers by the choice:
// Cancel refuses. A close (WM_CLOSE) ends it without a question.
//   unsaved_text LOG [X Y]
// Each question and outcome is one line of the file LOG, written at once:
// "asked", then "saved", "not saved" or "refused"; "ended 1" or "ended 0".
// The window opens at X, Y (default 100, 150), 360 by 240.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kClass[] = "CorvaneUnsavedText";
const char kTitle[] = "Unsaved Text";
const char kText[] = "A letter not saved yet";
const char* g_log = "";

void Note(const char* line) {
    HANDLE file = CreateFileA(g_log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            RECT client;
            GetClientRect(window, &client);
            HWND edit = CreateWindowExA(0, "EDIT", kText,
                                        WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                                        client.right, client.bottom, window, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
            SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
            return edit != nullptr ? 0 : -1;
        }
        case WM_QUERYENDSESSION: {
            Note("asked");
            const int choice = MessageBoxA(window, "Save the changes to the letter?", kTitle,
                                           MB_YESNOCANCEL | MB_ICONWARNING);
            Note(choice == IDYES ? "saved" : choice == IDNO ? "not saved" : "refused");
            return choice == IDYES || choice == IDNO;
        }
        case WM_ENDSESSION:
            Note(wParam ? "ended 1" : "ended 0");
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_log = argv[1];
    const int x = argc > 3 ? atoi(argv[2]) : 100;
    const int y = argc > 3 ? atoi(argv[3]) : 150;
    WNDCLASSA cls = {};
    cls.lpfnWndProc = Procedure;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.lpszClassName = kClass;
    if (!RegisterClassA(&cls)) return 1;
    HWND window = CreateWindowExA(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, x, y, 360, 240, nullptr,
                                  nullptr, cls.hInstance, nullptr);
    if (window == nullptr) return 1;
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
