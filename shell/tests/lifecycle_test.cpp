// The spine driven with services of the test's own: what is created,
// started, reported and stopped, in which order, and the exit result.
#include "shell/lifecycle.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/service_slots.h"
#include "tests/support/message_box.h"

namespace {

// Answers a service can give; NO_OBJECT makes its constructor fail.
const HRESULT NO_OBJECT = 0x7FFFFFFF;
// Counts the entries of kIds and g_answers alike; index 0 is the desktop and the last index is the
// service whose Start ends a run.
const int kServices = 6;
const char* const kIds[kServices] = {"desktop", "notify", "tasks", "tray", "launch", "plugins"};

// Each fake appends one line per call, so comparing the whole vector checks both which calls
// happened and their order.
std::vector<std::string> g_log;
// Indexed like kIds. Create reads it for NO_OBJECT, Start returns it as it stands.
HRESULT g_answers[kServices];
HRESULT g_configuration;
int g_quitCode;
HWND g_shellWindow;  // the fake desktop's window

// Turns the parent into a word, because handles differ from run to run. The null test matters
// where g_shellWindow is null: without it a null parent would read as "shell" instead of "none".
std::string ParentName(HWND parent) {
    if (parent == GetDesktopWindow()) return "platform";
    if (parent != nullptr && parent == g_shellWindow) return "shell";
    return parent ? "other" : "none";
}

// One class plays both the service and the desktop's window, so that WindowOf can hand out the
// same object under its other base.
class RecordingService final : public ShellWindow, public ShellService {
public:
    explicit RecordingService(int index) : index_(index) {}
    HRESULT Start(HINSTANCE instance, HWND parent) override {
        // Logged before the answer is given, so a failing start is in the log too. A wrong
        // instance handle adds a suffix that no expected log contains.
        g_log.push_back(std::string("start ") + kIds[index_] + " " + ParentName(parent) +
                        (instance == GetModuleHandleA(nullptr) ? "" : " bad-instance"));
        // The last service to start ends the run at once.
        if (index_ == kServices - 1 && g_answers[index_] >= 0) PostQuitMessage(g_quitCode);
        return g_answers[index_];
    }
    HRESULT Stop() override {
        g_log.push_back(std::string("stop ") + kIds[index_]);
        // The object owns itself once created: Stop is its last call, and index_ has to be read
        // before this line.
        delete this;
        return S_OK;
    }
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // This handle is what makes the services after the desktop log "shell" as their parent.
    HWND GetWindow() override { return g_shellWindow; }
    LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    BOOL PostMessage(UINT, WPARAM, LPARAM) override { return FALSE; }

private:
    int index_;
};

// A creator takes no arguments, so the index travels as a template argument: Create<3> logs
// "create tray" and reads g_answers[3].
template <int N>
ShellService* Create() {
    g_log.push_back(std::string("create ") + kIds[N]);
    // NO_OBJECT is a positive number and would pass for success if Start returned it; the null
    // pointer returned here keeps it from getting that far.
    if (g_answers[N] == NO_OBJECT) return nullptr;
    return new RecordingService(N);
}

HRESULT Configuration() {
    g_log.push_back("configuration");
    return g_configuration;
}

// Stands in for the startup programs; the logged parent shows that it was handed the desktop's
// window.
HRESULT Startup(HWND window) {
    g_log.push_back("startup " + ParentName(window));
    return S_OK;
}

// Goes down to the concrete class first, since the two bases are unrelated and sit at different
// addresses in the object. Valid only for a service made by Create.
ShellWindow* WindowOf(ShellService* desktop) {
    return desktop ? static_cast<RecordingService*>(desktop) : nullptr;
}

// Startup stands between Create<4> and Create<5>, the same place "startup shell" has in the
// expected logs.
const ServiceTable kTable = {Configuration, Create<0>, WindowOf, Create<1>, Create<2>,
                             Create<3>,     Create<4>, Startup,  Create<5>, nullptr};

struct ExpectedBox {
    std::string caption;
    std::string text;
    UINT flags;
    bool ownedByShellWindow;  // else by the platform desktop (reported as no owner)
};

// One run of RunShell: the fakes' answers, the command line and quit code going in, then the
// result, log and boxes expected out.
struct LifecycleCase {
    const char* name;
    HRESULT configuration;
    std::vector<HRESULT> answers;  // one per service, in start order
    const char* commandLine;
    int quitCode;
    // The posted quit code when the loop was reached, otherwise the failure that ended the run.
    HRESULT exitResult;
    std::vector<std::string> log;
    std::vector<ExpectedBox> boxes;
};

// Found by GoogleTest through the argument's namespace; a failing row prints its name instead of
// its raw bytes.
void PrintTo(const LifecycleCase& row, std::ostream* os) { *os << row.name; }

// Builds the whole text of a fatal box. code is the hex digits without prefix: "8007000E" becomes
// "(0x8007000E)" after the reason.
std::string Fatal(const char* name, const char* reason, const char* code) {
    return std::string("The '") + name + "' service failed to start.\n" + reason + " (0x" + code +
           ")\n\nCorvane cannot continue.";
}

const char kMemory[] = "Your system is running low on memory or resources.";
const char kInvalid[] = "An invalid argument was passed to the service.";
const char kUnknown[] = "An unknown error occured.";

const std::vector<HRESULT> kAllOk(kServices, S_OK);

// All services succeed but one. Works on a copy, so kAllOk stays as it is: With(2, 7) gives 0, 0,
// 7, 0, 0, 0.
std::vector<HRESULT> With(int index, HRESULT answer) {
    std::vector<HRESULT> answers = kAllOk;
    answers[index] = answer;
    return answers;
}

// The log of a run in which every service starts and stops.
std::vector<std::string> FullRun(bool startup = true) {
    std::vector<std::string> log = {"configuration",      "create desktop", "start desktop platform",
                                    "create notify",      "start notify shell", "create tasks",
                                    "start tasks shell",  "create tray",    "start tray shell",
                                    "create launch",      "start launch shell"};
    // With -noauto this single line is missing; the plugins are still created and started after
    // it.
    if (startup) log.push_back("startup shell");
    // Stops run in the reverse of the creation order, so the desktop, whose window the others use,
    // goes last.
    for (const char* line : {"create plugins", "start plugins shell", "stop plugins", "stop launch",
                             "stop tray", "stop tasks", "stop notify", "stop desktop"})
        log.push_back(line);
    return log;
}

// The owner each dialog of this thread was created with, as the platform's
// window-creation hook sees it. A box owned by the platform's desktop window
// reports no owner afterwards, like a box without one (GetWindow GW_OWNER is
// null for both); at its creation the two differ.
struct CreatedDialog {
    HWND window;
    HWND owner;
};
// Filled by the hook during RunShell and read after it; cleared before each run, since Windows can
// hand out an old handle again.
std::vector<CreatedDialog> g_dialogs;
HHOOK g_hook = nullptr;

// A WH_CBT hook procedure. It only watches: the result of the next hook is passed on, so no window
// creation is refused here.
LRESULT CALLBACK RecordCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        // Room for "#32770" and more; a longer class name is cut short and cannot match.
        char name[16] = {};
        // Asked of the window itself, because the class field of the creation data may hold an
        // atom instead of a string.
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof(name));
        // "#32770" is the system's dialog class, which message boxes use; other windows created
        // during the run are left out.
        if (strcmp(name, "#32770") == 0)
            g_dialogs.push_back({reinterpret_cast<HWND>(wParam), create->lpcs->hwndParent});
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

HWND CreatedOwnerOf(HWND box) {
    for (const CreatedDialog& dialog : g_dialogs) {
        if (dialog.window == box) return dialog.owner;
    }
    // Neither null nor a real owner, so a box the hook did not see fails the comparison instead of
    // passing as one without owner.
    return reinterpret_cast<HWND>(-1);
}

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {
protected:
    void SetUp() override {
        g_log.clear();
        // A real but hidden window, as message boxes need a valid owner. It is made anew for each
        // row.
        g_shellWindow = CreateWindowExA(0, "STATIC", "shell parent", WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, g_shellWindow);
    }
    void TearDown() override { DestroyWindow(g_shellWindow); }
};

TEST_P(Lifecycle, RunsTheServicesInOrder) {
    const LifecycleCase& row = GetParam();
    g_configuration = row.configuration;
    // Indexes all six answers, so a row must give one for each service.
    for (int i = 0; i < kServices; ++i) g_answers[i] = row.answers[i];
    g_quitCode = row.quitCode;
    // A writable copy: the switch test lower-cases its text in place, which must not touch the
    // row's literal. For "" the address below is that of the terminator.
    std::string commandLine = row.commandLine;

    g_dialogs.clear();
    // Limited to this thread, on which RunShell is called.
    g_hook = SetWindowsHookExA(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, g_hook);
    // Has to be at work before RunShell, since a message box holds the calling thread until it is
    // closed.
    MessageBoxAnswerer answerer;
    HRESULT exitResult = RunShell(kTable, GetModuleHandleA(nullptr), &commandLine[0]);
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    // Removed before the checks, so that a failed ASSERT below cannot leave the hook installed for
    // later tests.
    UnhookWindowsHookEx(g_hook);

    EXPECT_EQ(row.exitResult, exitResult);
    EXPECT_EQ(row.log, g_log);
    // ASSERT and not EXPECT: the loop indexes both vectors by the same i.
    ASSERT_EQ(row.boxes.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(row.boxes[i].caption, boxes[i].caption);
        EXPECT_EQ(row.boxes[i].text, boxes[i].text);
        EXPECT_EQ(row.boxes[i].flags, boxes[i].Flags());
        // A box owned by the platform's desktop window reports no owner.
        EXPECT_EQ(row.boxes[i].ownedByShellWindow ? g_shellWindow : nullptr, boxes[i].owner);
        // Made with that owner, not without one.
        EXPECT_EQ(row.boxes[i].ownedByShellWindow ? g_shellWindow : GetDesktopWindow(),
                  CreatedOwnerOf(boxes[i].window));
    }
}

std::vector<LifecycleCase> Cases() {
    std::vector<LifecycleCase> cases;
    cases.push_back({"NormalQuit", S_OK, kAllOk, "", 0, S_OK, FullRun(), {}});
    // The value given to PostQuitMessage comes back unchanged as the result: 3 in, 3 out.
    cases.push_back({"QuitCodeIsExitResult", S_OK, kAllOk, "", 3, 3, FullRun(), {}});
    // 7 is not negative, hence a success code: the run goes on without a box.
    cases.push_back({"PositiveStartAnswerRuns", S_OK, With(2, 7), "", 0, S_OK, FullRun(), {}});
    // The switch counts in any letter case and anywhere in the line, even inside a longer word.
    for (const char* line : {"-noauto", "-NOAUTO", "shell -NoAuto now", "-noautostart", "x-noauto"})
        cases.push_back({"NoAuto", S_OK, kAllOk, line, 0, S_OK, FullRun(false), {}});
    for (const char* line : {"-no auto", "noauto", "-auto"})
        cases.push_back({"StartupRuns", S_OK, kAllOk, line, 0, S_OK, FullRun(), {}});

    // A refusal before any service exists: its code is returned as it is, nothing is created and
    // no box appears.
    cases.push_back({"ConfigurationRefused", E_FAIL, kAllOk, "", 0, E_FAIL, {"configuration"}, {}});
    cases.push_back({"ConfigurationStoreError", static_cast<HRESULT>(0x80070005), kAllOk, "", 0,
                     static_cast<HRESULT>(0x80070005), {"configuration"}, {}});

    // No object means nothing to stop and no shell window to own the box. The box shows 8007000E,
    // yet the result is E_FAIL.
    cases.push_back({"DesktopOutOfMemory", S_OK, With(0, NO_OBJECT), "", 0, E_FAIL,
                     {"configuration", "create desktop"},
                     {{"Fatal Error", Fatal("Desktop Service", kMemory, "8007000E"), MB_ICONERROR, false}}});
    // Here the object exists although its Start failed, so it is stopped as well.
    cases.push_back({"DesktopInvalidArgument", S_OK, With(0, E_INVALIDARG), "", 0, E_FAIL,
                     {"configuration", "create desktop", "start desktop platform", "stop desktop"},
                     {{"Fatal Error", Fatal("Desktop Service", kInvalid, "80070057"), MB_ICONERROR, false}}});

    // A fatal start at each later position: everything created so far stops.
    const char* names[kServices] = {"Desktop Service", "Notification Manager", "Task Manager",
                                    "System Tray",     "Launch Manager",       "Plugin Manager"};
    for (int failing = 1; failing < kServices; ++failing) {
        std::vector<std::string> log = {"configuration"};
        for (int i = 0; i <= failing; ++i) {
            log.push_back(std::string("create ") + kIds[i]);
            log.push_back(std::string("start ") + kIds[i] + (i == 0 ? " platform" : " shell"));
            // The startup step follows the launch service's successful start: failing = 4 ends
            // before it, failing = 5 has it ahead of "create plugins".
            if (i == 4 && failing > 4) log.push_back("startup shell");
        }
        // Begins with the failing service itself, which was created and so must be stopped.
        for (int i = failing; i >= 0; --i) log.push_back(std::string("stop ") + kIds[i]);
        cases.push_back({"FatalAtEachPosition", S_OK, With(failing, E_FAIL), "", 0, E_FAIL, log,
                         {{"Fatal Error", Fatal(names[failing], kUnknown, "80004005"), MB_ICONERROR, true}}});
    }

    {
        // The launch manager cannot be allocated: no startup programs, no plugins.
        std::vector<std::string> log = {"configuration",     "create desktop", "start desktop platform",
                                        "create notify",     "start notify shell", "create tasks",
                                        "start tasks shell", "create tray",    "start tray shell",
                                        "create launch",     "stop tray",      "stop tasks",
                                        "stop notify",       "stop desktop"};
        // The stops begin with the tray, as the launch service never came to be.
        cases.push_back({"LaunchOutOfMemory", S_OK, With(4, NO_OBJECT), "", 0, E_FAIL, log,
                         {{"Fatal Error", Fatal("Launch Manager", kMemory, "8007000E"), MB_ICONERROR, true}}});
    }
    // Same code and text as for a missing object, but this tray exists, so "stop tray" is in the
    // log.
    cases.push_back({"ServiceAnswersOutOfMemory", S_OK, With(3, E_OUTOFMEMORY), "", 0, E_FAIL,
                     {"configuration", "create desktop", "start desktop platform", "create notify",
                      "start notify shell", "create tasks", "start tasks shell", "create tray",
                      "start tray shell", "stop tray", "stop tasks", "stop notify", "stop desktop"},
                     {{"Fatal Error", Fatal("System Tray", kMemory, "8007000E"), MB_ICONERROR, true}}});
    // The one failure in these rows that does not end the run: a warning is shown, the log is that
    // of a full run, with "stop tasks", and the result is S_OK.
    cases.push_back(
        {"TaskManagerProvidedElsewhere", S_OK, With(2, E_ACCESSDENIED), "", 0, S_OK, FullRun(),
         {{"Warning",
           "The 'Task Manager' service failed to start.\nAnother application is currently providing this "
           "service. (0x80070005)\n\nCorvane will disable this service and continue.",
           MB_ICONWARNING, true}}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, Lifecycle, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LifecycleCase>& info) {
                             // Several rows share a name and GoogleTest needs unique ones; the
                             // index tells them apart, as in NoAuto_3 to NoAuto_7.
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// S_FALSE is a success code: having nothing to stop is no error.
TEST(StopShellService, NullServiceAnswersFalse) { EXPECT_EQ(S_FALSE, StopShellService("Desktop", nullptr)); }

TEST(StartShellService, AnswersTheServicesOwnSuccess) {
    g_log.clear();
    // A success code other than S_OK, to show that the number itself comes through. Index 1
    // matches the service made below.
    g_answers[1] = 5;
    g_shellWindow = nullptr;
    // Not deleted here: the service frees itself in its Stop, and the pointer is dead after the
    // last line.
    ShellService* service = new RecordingService(1);
    EXPECT_EQ(5, StartShellService("Notification Manager", service, GetModuleHandleA(nullptr), nullptr));
    EXPECT_EQ(S_OK, StopShellService("Notification Manager", service));
}

TEST(RunShell, FillsTheSlotsWithTheObjects) {
    // Slots are read by other parts while the shell runs: check them from
    // inside the run, from the last service's Start.
    struct Probe final : public ShellService {
        HRESULT Start(HINSTANCE, HWND) override {
            for (int slot = 0; slot < SLOT_COUNT; ++slot)
                seen[slot] = GetServiceSlot(static_cast<ServiceSlot>(slot));
            // Takes over the recording service's part of ending the run; without it the message
            // loop would have no quit to end on.
            PostQuitMessage(0);
            return S_OK;
        }
        // No delete here, unlike RecordingService: the probe is static and is read after the run.
        HRESULT Stop() override { return S_OK; }
        ShellService* seen[SLOT_COUNT] = {};
    };
    // Static, because the lambdas below capture nothing and can only name objects of static
    // duration.
    static Probe probe;
    static ShellService* created[5];
    g_log.clear();
    // The answers are globals and may still hold what an earlier row put there.
    for (int i = 0; i < kServices; ++i) g_answers[i] = S_OK;
    g_shellWindow = nullptr;
    g_configuration = S_OK;
    ServiceTable table = kTable;
    table.newPlugins = [] { return static_cast<ShellService*>(&probe); };
    // Notes the pointer on its way out, so it can be compared with what the probe saw.
    table.newDesktop = [] { return created[0] = Create<0>(); };
    table.newNotifications = [] { return created[1] = Create<1>(); };
    table.newTasks = [] { return created[2] = Create<2>(); };
    table.newTray = [] { return created[3] = Create<3>(); };
    table.newLaunch = [] { return created[4] = Create<4>(); };
    char commandLine[] = "-noauto";
    EXPECT_EQ(S_OK, RunShell(table, GetModuleHandleA(nullptr), commandLine));
    // Compares addresses only: the five objects deleted themselves in Stop and must not be used
    // any more.
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(created[slot], probe.seen[slot]) << slot;
    EXPECT_EQ(&probe, probe.seen[SLOT_PLUGINS]);
}

TEST(SkipsStartupPrograms, LowerCasesInPlace) {
    // An array, not a pointer to a literal, because the call writes to it.
    char line[] = "Shell -NoAuto";
    EXPECT_TRUE(SkipsStartupPrograms(line));
    EXPECT_STREQ("shell -noauto", line);
    // A null command line holds no switch, so the startup programs run.
    EXPECT_FALSE(SkipsStartupPrograms(nullptr));
}

}  // namespace
