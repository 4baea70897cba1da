#include "tests/support/screen.h"

#include <stdio.h>

#include <algorithm>

#include "core/scoped.h"

namespace {

std::string Display() {
    char display[64] = "";
    const DWORD length = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (length == 0 || length >= sizeof display) return "";
    return display;
}

// A file of the host's /tmp, under its Unix name and as this process opens it
// (Wine's drive Z: is the host's root).
struct HostFile {
    std::string unixPath;
    std::string windowsPath;
};

HostFile NewHostFile(const char* suffix) {
    static LONG counter = 0;
    char name[96];
    snprintf(name, sizeof name, "/tmp/corvane-screen-%lu-%ld%s", GetCurrentProcessId(),
             InterlockedIncrement(&counter), suffix);
    HostFile file;
    file.unixPath = name;
    file.windowsPath = std::string("Z:") + name;
    for (char& c : file.windowsPath)
        if (c == '/') c = '\\';
    return file;
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>& data) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return false;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE) return false;
    data.resize(size);
    DWORD read = 0;
    return size == 0 || (ReadFile(file.Get(), data.data(), size, &read, nullptr) && read == size);
}

// The next number of a PPM header at data[at], skipping blanks and comments.
bool HeaderNumber(const std::vector<unsigned char>& data, size_t& at, int& number) {
    while (at < data.size()) {
        if (data[at] == '#') {
            while (at < data.size() && data[at] != '\n') ++at;
        } else if (data[at] == ' ' || data[at] == '\n' || data[at] == '\r' || data[at] == '\t') {
            ++at;
        } else {
            break;
        }
    }
    if (at >= data.size() || data[at] < '0' || data[at] > '9') return false;
    number = 0;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9' && number < 100000)
        number = number * 10 + (data[at++] - '0');
    return true;
}

}  // namespace

bool RunHostProgram(const std::string& commandLine, DWORD timeoutMs) {
    // Wine starts a host program itself when asked for one by its Unix path,
    // but hands back no handle to wait on: the program marks its end in a
    // file instead.
    const HostFile done = NewHostFile(".done");
    const std::string script = "( " + commandLine + " ) ; touch " + done.unixPath;
    std::string line = "/bin/sh -c \"";
    for (char c : script) {
        if (c == '"' || c == '\\') line += '\\';
        line += c;
    }
    line += '"';
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(done.windowsPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(5);
    }
    DeleteFileA(done.windowsPath.c_str());
    return true;
}

bool ScreenShot::Take() {
    width_ = height_ = 0;
    rgb_.clear();
    const std::string display = Display();
    if (display.empty()) return false;
    const HostFile file = NewHostFile(".ppm");
    const bool ran = RunHostProgram("import -display " + display + " -window root -depth 8 ppm:" +
                                    file.unixPath);
    std::vector<unsigned char> data;
    const bool read = ran && ReadWhole(file.windowsPath, data);
    DeleteFileA(file.windowsPath.c_str());
    if (!read || data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
    size_t at = 2;
    int width = 0, height = 0, most = 0;
    if (!HeaderNumber(data, at, width) || !HeaderNumber(data, at, height) ||
        !HeaderNumber(data, at, most) || most != 255 || at >= data.size())
        return false;
    ++at;  // the one blank after the header
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    if (width <= 0 || height <= 0 || data.size() - at < bytes) return false;
    rgb_.assign(data.begin() + at, data.begin() + at + bytes);
    width_ = width;
    height_ = height;
    return true;
}

COLORREF ScreenShot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    const size_t at = (static_cast<size_t>(y) * width_ + x) * 3;
    return RGB(rgb_[at], rgb_[at + 1], rgb_[at + 2]);
}

int ScreenShot::Count(const RECT& area, COLORREF colour) const {
    int count = 0;
    const LONG top = std::max(0L, area.top), bottom = std::min<LONG>(height_, area.bottom);
    const LONG left = std::max(0L, area.left), right = std::min<LONG>(width_, area.right);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x)
            if (At(x, y) == colour) ++count;
    return count;
}

int ScreenShot::Differing(const ScreenShot& other, const RECT& area) const {
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            if (At(x, y) != other.At(x, y)) ++count;
    return count;
}

bool ScreenShot::SavePng(const std::string& unixPath) const {
    if (width_ == 0) return false;
    const HostFile file = NewHostFile(".ppm");
    {
        ScopedHandle out(CreateFileA(file.windowsPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, 0, nullptr));
        if (!out.Valid()) return false;
        char header[64];
        const int length = snprintf(header, sizeof header, "P6\n%d %d\n255\n", width_, height_);
        DWORD written = 0;
        if (!WriteFile(out.Get(), header, length, &written, nullptr) ||
            !WriteFile(out.Get(), rgb_.data(), static_cast<DWORD>(rgb_.size()), &written, nullptr))
            return false;
    }
    const bool ran = RunHostProgram("convert ppm:" + file.unixPath + " png:" + unixPath);
    DeleteFileA(file.windowsPath.c_str());
    return ran;
}

namespace {

bool XDoTool(const std::string& arguments) {
    const std::string display = Display();
    if (display.empty()) return false;
    return RunHostProgram("DISPLAY=" + display + " xdotool " + arguments);
}

std::string Point(POINT at) {
    return std::to_string(at.x) + " " + std::to_string(at.y);
}

}  // namespace

// No --sync: xdotool then waits for the pointer to move, and waits for good
// when it is there already. The X server takes the move and the click in
// their order anyway.
bool XClick(POINT at, int button) {
    return XDoTool("mousemove " + Point(at) + " click " + std::to_string(button));
}

bool XDrag(POINT from, POINT to, int button) {
    // In steps, slowly enough for a window that follows the pointer with a
    // timer; without --sync, as XClick.
    std::string steps = "mousemove " + Point(from) + " sleep 0.1 mousedown " + std::to_string(button);
    const int count = 8;
    for (int i = 1; i <= count; ++i) {
        POINT at = {from.x + (to.x - from.x) * i / count, from.y + (to.y - from.y) * i / count};
        steps += " sleep 0.08 mousemove " + Point(at);
    }
    steps += " sleep 0.2 mouseup " + std::to_string(button);
    return XDoTool(steps);
}

bool XMove(POINT at) {
    return XDoTool("mousemove " + Point(at));
}

bool XKeys(const std::string& keys) {
    return XDoTool("key " + keys);
}

bool XKeyDown(const std::string& keys) {
    return XDoTool("keydown " + keys);
}

bool XKeyUp(const std::string& keys) {
    return XDoTool("keyup " + keys);
}

bool XType(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return XDoTool("type " + quoted + "'");
}
