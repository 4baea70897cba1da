// Records the registry writes this test program makes, as the registry sees
// them: the platform stores every text with a terminator whatever length the
// writer gave, so the length and the order of the writes show only in the
// calls themselves. The program's imports of the three functions (and of
// RegSetValueExW, where the program has it) are pointed at recorders that
// pass each call on.
#ifndef CORVANE_CONFIGURATION_CALLS_H
#define CORVANE_CONFIGURATION_CALLS_H

#include <windows.h>

#include <string>
#include <vector>

struct RegistryCall {
    enum Kind { CREATE, SET_VALUE, DELETE_KEY };
    Kind kind = CREATE;
    std::string name;  // the key path, or the value name (UTF-8 for a wide call)
    // SET_VALUE: type and the bytes given, exactly as long as the writer said;
    // of a wide text, as many characters as the writer said, in UTF-8.
    DWORD type = 0;
    std::string data;
    bool wide = false;  // made through the wide function
    // CREATE: what the key was created with.
    bool hasClass = false;
    DWORD options = 0;
    REGSAM access = 0;
    bool hasSecurity = false;
};

class RegistryCallLog {
public:
    RegistryCallLog();
    ~RegistryCallLog();
    RegistryCallLog(const RegistryCallLog&) = delete;
    RegistryCallLog& operator=(const RegistryCallLog&) = delete;

    // False when the imports could not be found and nothing is recorded.
    bool Installed() const { return installed_; }
    const std::vector<RegistryCall>& Calls() const { return calls_; }
    std::vector<RegistryCall> Calls(RegistryCall::Kind kind) const;

    // Used by the recorders.
    void Add(const RegistryCall& call) { calls_.push_back(call); }

private:
    bool installed_;
    std::vector<RegistryCall> calls_;
};

#endif
