// The configuration check's probe of the companion libraries: loaded and
// released on every path when installed beside the program or in the
// library search folders the program adds, never from the current folder.
#include "shell/configuration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"

namespace {

std::string ProbeLog() {
    char log[512] = {};
    DWORD length = GetEnvironmentVariableA("CORVANE_PROBE_LOG", log, sizeof(log));
    return length < sizeof(log) ? std::string(log, length) : std::string();
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

struct ProbeCase {
    const char* name;
    const char* folder;    // below bin\probe: "both", "lsapi_only", "wharf_only", or none
    bool asCurrentFolder;  // the folder is made current instead of added to the search
    DWORD version;         // stored before the check; 393 is declined
    HRESULT result;
    const char* log;
};

void PrintTo(const ProbeCase& row, std::ostream* os) {
    *os << row.name;
}

class ProbeTable : public ::testing::TestWithParam<ProbeCase> {
protected:
    RegistrySnapshot saved{HKEY_CURRENT_USER, kConfigRootPath};
};

TEST_P(ProbeTable, LoadsAndReleasesWhatIsInstalled) {
    const ProbeCase& row = GetParam();
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
    if (row.version != 0) {
        ASSERT_TRUE(
            SetRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, row.version));
    }
    if (row.folder != nullptr) {
        std::string folder = ProgramPath("probe") + "\\" + row.folder;
        if (row.asCurrentFolder) {
            ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder;
        } else {
            ASSERT_NE(nullptr, AddDllDirectory(Wide(folder).c_str())) << folder;
        }
    }
    SetEnvironmentVariableA("CORVANE_PROBE_LOG", "");
    MessageBoxAnswerer answerer({IDNO});
    EXPECT_EQ(row.result, DllRegisterServer());
    answerer.Stop();
    EXPECT_EQ(row.log, ProbeLog());
    EXPECT_EQ(nullptr, GetModuleHandleA("lsapi.dll"));
    EXPECT_EQ(nullptr, GetModuleHandleA("TeskWharf.dll"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeTable,
    ::testing::Values(ProbeCase{"NoneInstalled", nullptr, false, 394, S_OK, ""},
                      ProbeCase{"BothCurrentConfiguration", "both", false, 394, S_OK,
                                "lsapi+ TeskWharf+ TeskWharf- lsapi- "},
                      ProbeCase{"BothFirstRun", "both", false, 0, S_OK,
                                "lsapi+ TeskWharf+ TeskWharf- lsapi- "},
                      ProbeCase{"BothDeclinedUpdate", "both", false, 393, E_FAIL,
                                "lsapi+ TeskWharf+ TeskWharf- lsapi- "},
                      ProbeCase{"OnlyLsapi", "lsapi_only", false, 394, S_OK, "lsapi+ lsapi- "},
                      ProbeCase{"OnlyWharfIsNotLoaded", "wharf_only", false, 394, S_OK, ""},
                      ProbeCase{"NotFromTheCurrentFolder", "both", true, 394, S_OK, ""}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
