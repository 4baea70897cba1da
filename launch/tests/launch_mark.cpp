// A program the launch tests start: leaves a mark file holding the rest of
// its command line, so the test can see that it ran and with what.
//   launch_mark.exe <mark file> [words...]
#include <windows.h>

#include <string>

#include "core/scoped.h"
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 2) return 2;
    std::string text;
    for (int i = 2; i < __argc; ++i) text += std::string(i > 2 ? " " : "") + __argv[i];
    // Written beside the mark and renamed, so the test never reads half of it.
    std::string mark = __argv[1];
    std::string partial = mark + ".part";
    {
        ScopedHandle file(CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return 1;
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return MoveFileA(partial.c_str(), mark.c_str()) ? 0 : 1;
}
