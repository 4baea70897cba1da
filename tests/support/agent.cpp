/*
 * Runs a command loop on two threads. The reader blocks on standard input, cuts it into lines and
 * posts each as a heap string to a message-only window; the main thread's message loop then runs
 * the handler and writes the reply. A null pointer in place of a string marks the end of input.
 */
#include "tests/support/agent.h"

#include <windows.h>
#include <stdio.h>

#include <sstream>

#include "core/scoped.h"
namespace {

const UINT kCommandArrived = WM_APP + 77;

struct Loop {
    HWND window;
    // Points at the caller's object, which outlives the loop because RunAgent returns only after
    // it.
    const std::function<std::string(const std::string&)>* handler;
};
Loop g_loop;

void Reply(const std::string& text) {
    std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

LRESULT CALLBACK AgentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCommandArrived) {
        std::string* line = reinterpret_cast<std::string*>(lParam);
        if (line == nullptr) {
            PostQuitMessage(0);
        } else if (*line == "exit") {
            Reply("bye");
            PostQuitMessage(0);
        } else {
            Reply((*g_loop.handler)(*line));
        }
        // The poster gave up ownership with the message, so the string is freed here; null is
        // harmless.
        delete line;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI ReadCommands(void*) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Holds an unfinished line between reads: after "ab\ncd", "ab" is posted and "cd" waits for
    // its newline.
    std::string pending;
    char buffer[1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
        pending.append(buffer, got);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            PostMessageA(g_loop.window, kCommandArrived, 0, reinterpret_cast<LPARAM>(new std::string(line)));
        }
    }
    PostMessageA(g_loop.window, kCommandArrived, 0, 0);
    return 0;
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

int RunAgent(const std::function<std::string(const std::string&)>& handler) {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = AgentProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "CorvaneTestAgent";
    RegisterClassA(&cls);
    // Both fields of g_loop are set before the reader starts, since it posts to the window
    // straight away.
    g_loop.handler = &handler;
    g_loop.window = CreateWindowExA(0, cls.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    cls.hInstance, nullptr);
    if (g_loop.window == nullptr) return 2;
    ScopedHandle reader(CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // WM_QUIT carries the code given to PostQuitMessage, here 0; a window that could not be made
    // gives 2.
    return static_cast<int>(message.wParam);
}
