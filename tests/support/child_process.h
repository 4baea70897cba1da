// Running a small program of the tests' own as the other process of a test,
// and talking to it one line at a time over its standard input and output.
#ifndef CORVANE_SUPPORT_CHILD_PROCESS_H
#define CORVANE_SUPPORT_CHILD_PROCESS_H

#include <windows.h>

#include <string>

#include "core/scoped.h"

// The full path of a program that lives beside the running test program.
std::string ProgramPath(const std::string& name);
// corvane.exe in bin/hosttest, beside the test plugin host library that its
// plugin manager needs to start at all (bin/ may hold no host library).
std::string ShellProgramPath();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (a name beside the test program, or a full path) with
    // arguments. When talk is false the child's standard handles are not
    // connected.
    bool Start(const std::string& program, const std::string& arguments = "", bool talk = true);
    // The same for a program by its full wide path, which may name folders
    // of any script.
    bool StartWide(const std::wstring& path, const std::wstring& arguments = L"", bool talk = true);
    // Sends one line and answers the child's reply line; empty when the
    // child did not reply within timeoutMs (a hang guard, not a measure).
    std::string Command(const std::string& line, DWORD timeoutMs = 30000);
    // Reads one line the child wrote on its own.
    std::string ReadLine(DWORD timeoutMs = 30000);
    // Waits for the child to end; true with its exit code when it did.
    bool Wait(DWORD timeoutMs, DWORD* exitCode = nullptr);
    void Kill();

    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_; }

private:
    void Close();
    DWORD id_ = 0;
    ScopedHandle process_;
    ScopedHandle toChild_;
    ScopedHandle fromChild_;
    std::string pending_;
};

#endif
