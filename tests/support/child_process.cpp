#include "tests/support/child_process.h"

std::string ProgramPath(const std::string& name) {
    // A name with a slash of either kind counts as a path and is returned unchanged.
    if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return name;
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, length);
    size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return folder + "\\" + name;
}

std::string ShellProgramPath() {
    return ProgramPath("hosttest") + "\\corvane.exe";
}

ChildProcess::~ChildProcess() {
    if (process_.Valid() && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
    Close();
}

void ChildProcess::Close() {
    toChild_.Reset();
    fromChild_.Reset();
    process_.Reset();
    id_ = 0;
}

namespace {

std::wstring Widened(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(length - 1);
    return wide;
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::string& arguments, bool talk) {
    return StartWide(Widened(ProgramPath(program)), Widened(arguments), talk);
}

bool ChildProcess::StartWide(const std::wstring& path, const std::wstring& arguments, bool talk) {
    Close();
    std::wstring commandLine = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    // The child's ends of the pipes; this process lets go of them once the
    // child has its own.
    ScopedHandle childIn, childOut;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (talk) {
        if (!CreatePipe(childIn.Out(), toChild_.Out(), &inherit, 0)) return false;
        if (!CreatePipe(fromChild_.Out(), childOut.Out(), &inherit, 0)) return false;
        SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, talk, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    ScopedHandle thread(info.hThread);
    process_.Reset(info.hProcess);
    id_ = info.dwProcessId;
    return true;
}

std::string ChildProcess::ReadLine(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        // Text already received is served first, so two lines that came in one read answer two
        // calls without touching the pipe.
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (!fromChild_.Valid()) return "";
        DWORD available = 0;
        // Peeking does not block, which lets the deadline below be kept; it fails once the pipe is
        // broken.
        if (!PeekNamedPipe(fromChild_, nullptr, 0, nullptr, &available, nullptr)) return "";
        if (available > 0) {
            char buffer[4096];
            DWORD got = 0;
            // Asking for no more than is there keeps ReadFile from waiting: 5000 bytes are read as
            // 4096 and then 904.
            DWORD want = available < sizeof(buffer) ? available : sizeof(buffer);
            if (!ReadFile(fromChild_, buffer, want, &got, nullptr) || got == 0) return "";
            pending_.append(buffer, got);
            continue;
        }
        if (GetTickCount() - start >= timeoutMs) return "";
        Sleep(2);
    }
}

std::string ChildProcess::Command(const std::string& line, DWORD timeoutMs) {
    if (!toChild_.Valid()) return "";
    std::string text = line + "\n";
    DWORD written = 0;
    if (!WriteFile(toChild_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return "";
    return ReadLine(timeoutMs);
}

bool ChildProcess::Wait(DWORD timeoutMs, DWORD* exitCode) {
    if (!process_.Valid()) return false;
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    if (exitCode) *exitCode = code;
    return true;
}

void ChildProcess::Kill() {
    if (process_.Valid()) {
        TerminateProcess(process_, 1);
        // TerminateProcess only starts the ending, so up to 5 seconds are allowed for it to
        // finish.
        WaitForSingleObject(process_, 5000);
    }
}
