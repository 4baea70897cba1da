// The configuration check against the real registry of the test prefix:
// which configurations it keeps, replaces or asks about, exactly what the
// defaults write, and the message boxes it shows.
#include "shell/configuration.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "shell/tests/configuration_calls.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"

namespace {

const HKEY kUser = HKEY_CURRENT_USER;
const std::string kRoot = kConfigRootPath;

const char kUpdateText[] =
    "An older version of Corvane has been detected, however\n"
    "its configuration is not compatible with this version.\n\n"
    "Do you want to overwrite your current settings with the defaults?";
const char kStoreText[] =
    "Corvane could not store its configuration in the registry!\n\nIt cannot be started.";

// The four bytes as they lie in memory, lowest first: 394 is 0x18A, so it gives 8A 01 00 00. The
// explicit length keeps the zero bytes in the string.
std::string DwordBytes(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// The whole tree under a key as text, one line per key and per value, so two
// states compare as strings.
void DumpKey(const std::string& path, std::string* out) {
    *out += "[" + path + "]\n";
    // Enumeration promises no useful order, so values and subkeys are both sorted; otherwise two
    // equal trees could give different text.
    std::vector<RegistryValue> values = ReadRegistryValues(kUser, path);
    std::sort(values.begin(), values.end(),
              [](const RegistryValue& a, const RegistryValue& b) { return a.name < b.name; });
    for (const RegistryValue& value : values)
        *out += value.name + " " + std::to_string(value.type) + " " + value.data + "\n";
    std::vector<std::string> subkeys = ReadRegistrySubkeys(kUser, path);
    std::sort(subkeys.begin(), subkeys.end());
    // A key's own values come before its children, and each child is finished before the next
    // begins. DefaultTree builds its text in this same order.
    for (const std::string& child : subkeys) DumpKey(path + "\\" + child, out);
}

std::string Tree() {
    // Tells a missing root key from one that exists but is empty, which would give its path line
    // alone.
    if (!RegistryKeyExists(kUser, kRoot)) return "(no configuration)";
    std::string text;
    DumpKey(kRoot, &text);
    return text;
}

// Text as read back: the platform adds a terminator of its own.
std::string Stored(const std::string& data) {
    // Removes every trailing zero, not just one, so "standard" compares equal however many
    // terminators were stored.
    std::string text = data;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Every write the defaults make, in order: type, name and exact bytes.
struct Write {
    // The key is not part of a write; which keys are made, and in what order, is checked
    // separately against DefaultCreates.
    DWORD type;
    std::string name;
    std::string data;
};

// Comes to 18 writes: the version, 9 launch entries, 3 numbers for the bar and its 5 plugins. The
// texts carry no terminator, so "standard" must be handed over as 8 bytes.
std::vector<Write> DefaultWrites() {
    std::vector<Write> writes = {{REG_DWORD, "Version", DwordBytes(394)}};
    for (const char* entry : {"Common Programs", "Common Start", "Documents", "Drives", "Favorites",
                              "Programs", "Quick Launch", "Settings", "Start"})
        writes.push_back({REG_SZ, entry, "standard"});
    writes.push_back({REG_DWORD, "Autostart", DwordBytes(1)});
    writes.push_back({REG_DWORD, "Top", DwordBytes(0)});
    writes.push_back({REG_DWORD, "Left", DwordBytes(0)});
    writes.push_back({REG_SZ, "0", "Moskin.dll,5"});
    writes.push_back({REG_SZ, "1", "Moskin.dll,4"});
    writes.push_back({REG_SZ, "2", "Moskin.dll,2"});
    writes.push_back({REG_SZ, "3", "Moskin.dll,3"});
    writes.push_back({REG_SZ, "4", "Moskin.dll,6"});
    return writes;
}

// The keys the defaults create, in order, relative to HKEY_CURRENT_USER.
std::vector<std::string> DefaultCreates() {
    // Parents stand before their children. The plugin map comes last, which is why a failure there
    // still leaves all the other keys and values written.
    return {kRoot,
            kRoot + "\\Services",
            kRoot + "\\Services\\Launch",
            kRoot + "\\Services\\Plugins",
            kRoot + "\\Services\\Plugins\\TeskBar (0)",
            kRoot + "\\Plugins"};
}

// The default values each key holds once written, whatever else is there.
void ExpectDefaultValuesPresent() {
    DWORD value = 0;
    EXPECT_TRUE(ReadRegistryDword(kUser, kRoot, "Version", &value));
    EXPECT_EQ(394u, value);
    std::vector<RegistryValue> launch = ReadRegistryValues(kUser, kRoot + "\\Services\\Launch");
    for (const char* entry : {"Common Programs", "Common Start", "Documents", "Drives", "Favorites",
                              "Programs", "Quick Launch", "Settings", "Start"}) {
        // Searches by name instead of comparing whole lists, because a key that could not be
        // deleted may still hold older values beside the defaults.
        auto found = std::find_if(launch.begin(), launch.end(),
                                  [&](const RegistryValue& v) { return v.name == entry; });
        // Stops before a missing entry's iterator is used. It leaves this helper only; the calling
        // test goes on with its other checks.
        ASSERT_NE(launch.end(), found) << entry;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), found->type) << entry;
        EXPECT_EQ("standard", Stored(found->data)) << entry;
    }
    const std::string host = kRoot + "\\Services\\Plugins\\TeskBar (0)";
    EXPECT_TRUE(ReadRegistryDword(kUser, host, "Autostart", &value));
    EXPECT_EQ(1u, value);
    EXPECT_TRUE(ReadRegistryDword(kUser, host, "Top", &value));
    EXPECT_EQ(0u, value);
    EXPECT_TRUE(ReadRegistryDword(kUser, host, "Left", &value));
    EXPECT_EQ(0u, value);
    std::vector<RegistryValue> plugins = ReadRegistryValues(kUser, host);
    const char* references[] = {"Moskin.dll,5", "Moskin.dll,4", "Moskin.dll,2", "Moskin.dll,3",
                                "Moskin.dll,6"};
    for (int i = 0; i < 5; ++i) {
        std::string name = std::to_string(i);
        auto found = std::find_if(plugins.begin(), plugins.end(),
                                  [&](const RegistryValue& v) { return v.name == name; });
        ASSERT_NE(plugins.end(), found) << name;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), found->type) << name;
        EXPECT_EQ(references[i], Stored(found->data)) << name;
    }
    // The defaults put no value in this key, so its existence is all there is to check.
    EXPECT_TRUE(RegistryKeyExists(kUser, kRoot + "\\Plugins"));
}

// Exactly the defaults and nothing else.
std::string DefaultTree() {
    // Written out by hand in the form DumpKey gives: name, type number, data. Type 4 is REG_DWORD
    // and type 1 is REG_SZ.
    std::string tree = "[" + kRoot + "]\nVersion 4 " + DwordBytes(394) + "\n";
    tree += "[" + kRoot + "\\Plugins]\n";
    tree += "[" + kRoot + "\\Services]\n";
    tree += "[" + kRoot + "\\Services\\Launch]\n";
    std::vector<std::string> entries = {"Common Programs", "Common Start", "Documents",
                                        "Drives",          "Favorites",    "Programs",
                                        "Quick Launch",    "Settings",     "Start"};
    std::sort(entries.begin(), entries.end());
    // Here the text does end in a zero, unlike in DefaultWrites, because this is the stored form.
    // The zero is added as a counted string, since a literal would end at it and add nothing.
    for (const std::string& entry : entries)
        tree += entry + " 1 standard" + std::string(1, '\0') + "\n";
    tree += "[" + kRoot + "\\Services\\Plugins]\n";
    tree += "[" + kRoot + "\\Services\\Plugins\\TeskBar (0)]\n";
    tree += "0 1 Moskin.dll,5" + std::string(1, '\0') + "\n";
    tree += "1 1 Moskin.dll,4" + std::string(1, '\0') + "\n";
    tree += "2 1 Moskin.dll,2" + std::string(1, '\0') + "\n";
    tree += "3 1 Moskin.dll,3" + std::string(1, '\0') + "\n";
    tree += "4 1 Moskin.dll,6" + std::string(1, '\0') + "\n";
    // The numbered values stand before these names because digits sort before letters.
    tree += "Autostart 4 " + DwordBytes(1) + "\n";
    tree += "Left 4 " + DwordBytes(0) + "\n";
    tree += "Top 4 " + DwordBytes(0) + "\n";
    return tree;
}

// Gives a key a DACL that lets everyone read it and change its DACL, and
// nothing else; the platform then refuses to open it for writing.
bool DenyWriting(const std::string& path) {
    ScopedKey key;
    // Asks for no more than the right to change the DACL, which is all that setting it needs.
    if (key.Open(kUser, path.c_str(), WRITE_DAC) != ERROR_SUCCESS) return false;
    EXPLICIT_ACCESS_A access = {};
    // WRITE_DAC stays granted so that AllowEverything can open the key again; without it the lock
    // could not be lifted that way. KEY_READ lets the test still dump the tree while the key is
    // locked.
    access.grfAccessPermissions = KEY_READ | WRITE_DAC;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.ptstrName = const_cast<LPSTR>("EVERYONE");
    PACL acl = nullptr;
    // No old list is passed in, so the new one holds this single entry and every right it does not
    // name is refused.
    bool done = SetEntriesInAclA(1, &access, nullptr, &acl) == ERROR_SUCCESS;
    if (done) {
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
        done = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
        // The list was allocated by SetEntriesInAclA and belongs to the caller. It is freed after
        // the key's security has been set, because the descriptor only points at it.
        LocalFree(acl);
    }
    return done;
}

void AllowEverything(const std::string& path) {
    ScopedKey key;
    if (key.Open(kUser, path.c_str(), WRITE_DAC) != ERROR_SUCCESS) return;
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    // A DACL that is present but null grants everyone full access; an empty list would refuse
    // everyone instead. Running this twice on a key does no harm, and the table test does so.
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
}

// Keys a row locked, opened up again before the configuration is restored.
std::vector<std::string> g_locked;

bool Lock(const std::string& path) {
    // Noted before the lock is tried, so the key is opened up again even if DenyWriting reports
    // failure.
    g_locked.push_back(path);
    return DenyWriting(path);
}

enum class Box { UPDATE, STORE };

enum class Outcome {
    DEFAULTS,           // exactly the defaults, nothing else
    DEFAULTS_OVER_OLD,  // the defaults, written over what could not be deleted
    UNCHANGED,          // nothing written at all
    REFUSED,            // the root key could not be created: nothing written
    PARTLY_WRITTEN,     // everything but the plugin map
};

// One row: the state to arrange, the answers to give, and what must follow. The boxes are listed
// in the order they must appear, and their number must match exactly.
struct CheckCase {
    const char* name;
    std::function<bool()> arrange;  // the configuration before the check
    std::vector<int> answers;       // to the boxes, in turn
    HRESULT result;
    std::vector<Box> boxes;
    Outcome outcome;
    // The key part is relative to the root and starts with a backslash; an empty key part, as in
    // "|Stray", means the root itself.
    std::vector<std::string> leftovers;  // values "key|name" still there afterwards
};

void PrintTo(const CheckCase& row, std::ostream* os) {
    *os << row.name;
}

// SetUp has already deleted the configuration, so a first run needs no arranging.
bool Nothing() {
    return true;
}

// In the table below 394 is kept as it is, 393 and 395 lead to the question, and 0 counts as no
// version at all.
bool RootWithVersion(DWORD version) {
    return SetRegistryDword(kUser, kRoot, "Version", version);
}

// Covers three places: the root, a key the defaults also write to, and a key they never touch. The
// subkeys matter too, since RegDeleteKeyA does not delete a key that has any; that is what makes
// old values survive the defaults.
bool OldConfiguration() {
    return SetRegistryString(kUser, kRoot, "Stray", "old") &&
           SetRegistryString(kUser, kRoot + "\\Services\\Launch", "Old Folder", "C:\\old") &&
           SetRegistryDword(kUser, kRoot + "\\Services\\Desktop", "SetDesktopArea", 1);
}

// The same three values as OldConfiguration sets; change the two together.
const std::vector<std::string> kOldLeftovers = {"|Stray", "\\Services\\Launch|Old Folder",
                                                "\\Services\\Desktop|SetDesktopArea"};

class CheckTable : public ::testing::TestWithParam<CheckCase> {
protected:
    void SetUp() override {
        g_locked.clear();
        // Each row starts from no configuration at all, so nothing from an earlier row or from the
        // user's own settings can sway the result.
        ASSERT_TRUE(DeleteRegistryTree(kUser, kRoot));
    }
    void TearDown() override {
        // Repeats the unlocking in the test body, because a failed ASSERT there returns before
        // reaching it.
        for (const std::string& path : g_locked) AllowEverything(path);
    }
    // As a member it is built before SetUp deletes the tree and destroyed after TearDown has
    // lifted the locks. Moving it into either method would break that order.
    RegistrySnapshot saved{kUser, kRoot};
};

TEST_P(CheckTable, KeepsAsksOrWritesTheDefaults) {
    const CheckCase& row = GetParam();
    ASSERT_TRUE(row.arrange());
    // Taken after arranging, so it is the state the check itself finds; the rows that expect no
    // change compare against it.
    const std::string before = Tree();

    // Must be in place before the check runs, since a message box holds up the call until it is
    // answered.
    MessageBoxAnswerer answerer(row.answers);
    HRESULT result;
    std::vector<RegistryCall> calls;
    {
        // The log lives just for the check, so writes made while arranging or cleaning up are not
        // recorded. The calls are copied out because the log is gone after the block.
        RegistryCallLog log;
        ASSERT_TRUE(log.Installed());
        result = DllRegisterServer();
        calls = log.Calls();
    }
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    // Changes access rights alone, which Tree does not print, so the comparison with the earlier
    // state still holds.
    for (const std::string& path : g_locked) AllowEverything(path);

    EXPECT_EQ(row.result, result);
    // Has to stop the test on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(row.boxes.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The question and the error differ in caption, text, buttons and icon, so all four
        // expectations follow from this one choice.
        const bool update = row.boxes[i] == Box::UPDATE;
        EXPECT_EQ(update ? "Corvane Update" : "Plugin Error", boxes[i].caption) << "box " << i;
        EXPECT_EQ(update ? kUpdateText : kStoreText, boxes[i].text) << "box " << i;
        EXPECT_EQ(update ? static_cast<UINT>(MB_YESNO) : static_cast<UINT>(MB_OK),
                  boxes[i].buttons);
        EXPECT_EQ(update ? static_cast<UINT>(MB_ICONWARNING) : static_cast<UINT>(MB_ICONERROR),
                  boxes[i].icon);
        EXPECT_EQ(nullptr, boxes[i].owner) << "box " << i;
    }

    // Splits the one log by kind, keeping the order within each, since the order of writes and of
    // key creations is part of what is checked.
    std::vector<Write> writes;
    for (const RegistryCall& call : calls)
        if (call.kind == RegistryCall::SET_VALUE)
            writes.push_back({call.type, call.name, call.data});
    std::vector<std::string> creates;
    for (const RegistryCall& call : calls) {
        if (call.kind != RegistryCall::CREATE) continue;
        creates.push_back(call.name);
        EXPECT_FALSE(call.hasClass) << call.name;
        EXPECT_EQ(static_cast<DWORD>(REG_OPTION_NON_VOLATILE), call.options) << call.name;
        EXPECT_EQ(static_cast<REGSAM>(KEY_WRITE), call.access) << call.name;
        EXPECT_FALSE(call.hasSecurity) << call.name;
    }

    switch (row.outcome) {
        case Outcome::UNCHANGED:
            // An equal tree is not enough: a value rewritten with the same bytes, or a delete that
            // failed, would not show in it. The empty log rules those out.
            EXPECT_EQ(before, Tree());
            EXPECT_TRUE(calls.empty()) << calls.size() << " registry writes";
            break;
        case Outcome::REFUSED:
            EXPECT_EQ(before, Tree());
            EXPECT_TRUE(writes.empty()) << writes.size() << " values written";
            // The single attempt at the root is listed although it was refused, as recorders note
            // calls before passing them on. That nothing follows it shows the check gave up there.
            EXPECT_EQ(std::vector<std::string>{kRoot}, creates);
            break;
        case Outcome::DEFAULTS:
            // Exact equality holds only where nothing old could remain; the checks shared with the
            // next case then look at the calls themselves.
            EXPECT_EQ(DefaultTree(), Tree());
            [[fallthrough]];
        case Outcome::DEFAULTS_OVER_OLD: {
            ExpectDefaultValuesPresent();
            // Guards the loop below, which indexes the expected list by the position of the actual
            // write.
            ASSERT_EQ(DefaultWrites().size(), writes.size());
            for (size_t i = 0; i < writes.size(); ++i) {
                // Text goes with its length and without a terminator.
                EXPECT_EQ(DefaultWrites()[i].type, writes[i].type) << i;
                EXPECT_EQ(DefaultWrites()[i].name, writes[i].name) << i;
                EXPECT_EQ(DefaultWrites()[i].data, writes[i].data) << writes[i].name;
            }
            EXPECT_EQ(DefaultCreates(), creates);
            ASSERT_FALSE(calls.empty());
            // The old root must be deleted before anything is created or written. The attempt is
            // expected even on a first run, when there is no key to delete.
            EXPECT_EQ(RegistryCall::DELETE_KEY, calls.front().kind);
            EXPECT_EQ(kRoot, calls.front().name);
            break;
        }
        case Outcome::PARTLY_WRITTEN: {
            // All 18 writes and all 6 creations are expected although the check fails: the refused
            // key is the last one, and no value belongs to it.
            EXPECT_EQ(DefaultWrites().size(), writes.size());
            EXPECT_EQ(DefaultCreates(), creates);
            DWORD version = 0;
            EXPECT_TRUE(ReadRegistryDword(kUser, kRoot, "Version", &version));
            EXPECT_EQ(394u, version);
            EXPECT_EQ(9u, ReadRegistryValues(kUser, kRoot + "\\Services\\Launch").size());
            // Three numbers, Autostart, Top and Left, and five plugin references make 8.
            EXPECT_EQ(8u,
                      ReadRegistryValues(kUser, kRoot + "\\Services\\Plugins\\TeskBar (0)").size());
            break;
        }
    }
    for (const std::string& leftover : row.leftovers) {
        // For "\Services\Launch|Old Folder" the part before the bar is added to the root and "Old
        // Folder" is looked up there.
        size_t bar = leftover.find('|');
        std::vector<RegistryValue> values =
            ReadRegistryValues(kUser, kRoot + leftover.substr(0, bar));
        std::string name = leftover.substr(bar + 1);
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](const RegistryValue& v) {
            return v.name == name;
        })) << leftover;
    }
}

// The check must hand back the registry's own error as an HRESULT, not the plain E_FAIL that a
// declined update gives.
const HRESULT kDenied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);

// The rows go from no usable version, where the defaults are written unasked, through the current
// one, which is left alone, to other versions, which are asked about, and end with keys that
// refuse writing. A declined question shows two boxes, first the question and then the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTable,
    ::testing::Values(
        CheckCase{"FirstRun", Nothing, {}, S_OK, {}, Outcome::DEFAULTS, {}},
        CheckCase{"VersionMissingKeyDeleted",
                  [] { return SetRegistryString(kUser, kRoot, "Stray", "old"); },
                  {},
                  S_OK,
                  {},
                  Outcome::DEFAULTS,
                  {}},
        CheckCase{"VersionMissingSubkeysStay",
                  OldConfiguration,
                  {},
                  S_OK,
                  {},
                  Outcome::DEFAULTS_OVER_OLD,
                  kOldLeftovers},
        CheckCase{
            "VersionZero", [] { return RootWithVersion(0); }, {}, S_OK, {}, Outcome::DEFAULTS, {}},
        CheckCase{"VersionStoredAsText",
                  [] { return SetRegistryString(kUser, kRoot, "Version", "394"); },
                  {},
                  S_OK,
                  {},
                  Outcome::DEFAULTS,
                  {}},
        CheckCase{"VersionOfTwoBytes",
                  [] {
                      // Low byte first this reads 0x018A, which is 394, so the number is right and
                      // only the size is wrong; the check must still treat it as missing.
                      const BYTE version[2] = {0x8A, 0x01};
                      return SetRegistryRaw(kUser, kRoot, "Version", REG_DWORD, version, 2);
                  },
                  {},
                  S_OK,
                  {},
                  Outcome::DEFAULTS,
                  {}},
        CheckCase{"VersionAsBinary",
                  [] {
                      // The right four bytes under the wrong type: a binary value does not count
                      // as a version either.
                      DWORD version = 394;
                      return SetRegistryRaw(kUser, kRoot, "Version", REG_BINARY, &version, 4);
                  },
                  {},
                  S_OK,
                  {},
                  Outcome::DEFAULTS,
                  {}},
        CheckCase{"CurrentVersionOtherKeysMissing",
                  [] { return RootWithVersion(394); },
                  {},
                  S_OK,
                  {},
                  Outcome::UNCHANGED,
                  {}},
        CheckCase{"CurrentVersionKeepsEverything",
                  [] { return RootWithVersion(394) && OldConfiguration(); },
                  {},
                  S_OK,
                  {},
                  Outcome::UNCHANGED,
                  {}},
        CheckCase{"OlderVersionYes",
                  [] { return RootWithVersion(393) && OldConfiguration(); },
                  {IDYES},
                  S_OK,
                  {Box::UPDATE},
                  Outcome::DEFAULTS_OVER_OLD,
                  kOldLeftovers},
        CheckCase{"OlderVersionYesOnlyRoot",
                  [] { return RootWithVersion(393); },
                  {IDYES},
                  S_OK,
                  {Box::UPDATE},
                  Outcome::DEFAULTS,
                  {}},
        CheckCase{"OlderVersionNo",
                  [] { return RootWithVersion(393) && OldConfiguration(); },
                  {IDNO},
                  E_FAIL,
                  {Box::UPDATE, Box::STORE},
                  Outcome::UNCHANGED,
                  {}},
        CheckCase{"NewerVersionNo",
                  [] { return RootWithVersion(395); },
                  {IDNO},
                  E_FAIL,
                  {Box::UPDATE, Box::STORE},
                  Outcome::UNCHANGED,
                  {}},
        CheckCase{"RootCannotBeCreated",
                  [] { return OldConfiguration() && Lock(kRoot); },
                  {},
                  kDenied,
                  {Box::STORE},
                  Outcome::REFUSED,
                  {}},
        CheckCase{"PluginMapCannotBeCreated",
                  [] {
                      // The old value gives the row something to find afterwards, and the lock
                      // keeps the key from being opened for writing. As a subkey of the root it
                      // also keeps the root from being deleted. No version is stored, so no
                      // question comes first.
                      return SetRegistryString(kUser, kRoot + "\\Plugins", "Old", "x.dll,1") &&
                             Lock(kRoot + "\\Plugins");
                  },
                  {},
                  kDenied,
                  {Box::STORE},
                  Outcome::PARTLY_WRITTEN,
                  {"\\Plugins|Old"}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Goes through CheckConfiguration instead of the exported function, with one version that is kept
// and one that is declined, to show that both results come back unchanged.
TEST(ConfigurationCheck, StartCallsTheExportedCheck) {
    // This test has no fixture, so it takes its own snapshot before the first write.
    RegistrySnapshot saved(kUser, kRoot);
    ASSERT_TRUE(RootWithVersion(394));
    EXPECT_EQ(S_OK, CheckConfiguration());
    ASSERT_TRUE(RootWithVersion(393));
    MessageBoxAnswerer answerer({IDNO});
    EXPECT_EQ(E_FAIL, CheckConfiguration());
    // Two boxes, the question and then the error, as in the table's OlderVersionNo row.
    EXPECT_EQ(2u, answerer.Stop().size());
}

}  // namespace
