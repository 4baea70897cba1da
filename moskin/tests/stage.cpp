/*
 * Builds a small shell inside the test program and gives tests the means to work it and look at
 * it. Stage starts services on a parent window, then opens a bar from Varnet.dll and attaches
 * plugins from Moskin.dll to it, so StartServices comes before OpenBar and OpenBar before
 * AddPlugin; Close takes it all down in reverse. Helper talks to a child program by lines of text.
 * The free functions list child windows, send mouse input and capture the screen. Those that send
 * input also pump messages, so that windows of the calling thread can react before the call
 * returns.
 */
#include "moskin/tests/stage.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "core/service_slots.h"
#include "desktop/desktop_service.h"
#include "launch/launch_manager.h"
#include "notify/notification_manager.h"
#include "tasks/task_manager.h"
#include "tests/support/crash_report.h"
#include "tests/support/mouse.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tray/system_tray.h"
#include "tray/tests/support/ask.h"

namespace {

// Set during static initialisation, so the call is made before a test runs.
const bool g_crashesEndTheProgram = EndProcessOnCrash();

template <typename Function>
Function Lookup(HMODULE module, LPCSTR name) {
    // A missing export comes back as null, which the callers test before they call it.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// Each service goes into its slot before it starts, so that one whose Start fails is still found
// and stopped by Close. A false return therefore leaves a part-built stage that Close can take
// down.
bool Stage::StartServices(unsigned services) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The shell's thread has COM, as its entry point starts it first.
    com_.emplace();
    // Set before the first step that can fail, since Close empties the slots only when this is
    // true.
    services_ = true;
    if (services & STAGE_DESKTOP) {
        ShellService* desktop = NewDesktopService();
        SetServiceSlot(SLOT_DESKTOP, desktop);
        if (desktop == nullptr || FAILED(desktop->Start(instance, GetDesktopWindow()))) return false;
        parent_ = DesktopWindowOf(desktop)->GetWindow();
    } else {
        parent_ = MakeTestWindow("MoskinTestDesktop", DefWindowProcA);
        // Marks the window as the stage's own, so that Close destroys it; a desktop service's
        // window is left alone.
        ownParent_ = true;
    }
    if (parent_ == nullptr) return false;
    NotificationManager* notifications = new NotificationManager;
    SetServiceSlot(SLOT_NOTIFICATIONS, notifications);
    if (notifications->Start(instance, parent_) != S_OK) return false;
    TaskManager* tasks = new TaskManager;
    SetServiceSlot(SLOT_TASKS, static_cast<DestroyableService*>(tasks));
    if (tasks->Start(instance, parent_) != S_OK) return false;
    if (services & STAGE_TRAY) {
        SystemTray* systemTray = new SystemTray;
        SetServiceSlot(SLOT_TRAY, systemTray);
        if (systemTray->Start(instance, parent_) != S_OK) return false;
    }
    if (services & STAGE_LAUNCH) {
        ShellService* launch = NewLaunchManager();
        SetServiceSlot(SLOT_LAUNCH, launch);
        if (launch == nullptr || FAILED(launch->Start(instance, parent_))) return false;
    }
    return true;
}

bool Stage::OpenBar(LONG x, LONG y) {
    varnet_ = LoadLibraryA("Varnet.dll");
    if (varnet_ == nullptr) return false;
    auto getHost = Lookup<DllGetPluginHostProc>(varnet_, "DllGetPluginHost");
    if (getHost == nullptr || FAILED(getHost(&host_)) || host_ == nullptr) return false;
    // The parent comes from StartServices. On failure the library and host stay in their members
    // for Close to give back.
    return host_->Create(parent_, x, y) == S_OK;
}

ShellPlugin* Stage::AddPlugin(LONG index, LPCSTR arguments) {
    if (host_ == nullptr) return nullptr;
    // Each plugin takes its own reference on the library, which its record keeps and Close gives
    // back. The early failure below frees it at once, as no record exists yet.
    HMODULE library = LoadLibraryA("Moskin.dll");
    if (library == nullptr) return nullptr;
    auto getObject = Lookup<DllGetObjectProc>(library, "DllGetObject");
    ShellPlugin* plugin = nullptr;
    if (getObject == nullptr || FAILED(getObject(index, &plugin)) || plugin == nullptr) {
        FreeLibrary(library);
        return nullptr;
    }
    PluginRecord* record = new PluginRecord{library, plugin, nullptr, nullptr, nullptr, 0};
    char name[32];
    snprintf(name, sizeof(name), "Moskin.dll,%ld", static_cast<long>(index));
    record->name = _strdup(name);
    record->arguments = arguments != nullptr ? _strdup(arguments) : nullptr;
    // The records form a linked list through next, in the same order as records_. Close relies on
    // this to cut the last one off.
    if (!records_.empty()) records_.back()->next = record;
    records_.push_back(record);
    // The plugin gets the record's copy of the arguments, not the caller's string, so the pointer
    // holds for as long as the record does.
    plugin->Attach(host_, 0, 0, record->arguments);
    host_->AddPlugin(record);
    return plugin;
}

void Stage::Layout() {
    if (host_ != nullptr) host_->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    PumpMessagesFor(100);
}

// Plugins go first, the newest before the older ones, then the host they sit in, then the
// services. Members are reset on the way, so a second call finds nothing to do.
void Stage::Close() {
    while (!records_.empty()) {
        PluginRecord* record = records_.back();
        records_.pop_back();
        if (!records_.empty()) records_.back()->next = nullptr;
        // The order matters: the host lets go of the record before the plugin is released, and the
        // library is freed only after Release, whose code is in it. The strings go last, as the
        // plugin was given one of them.
        host_->RemovePlugin(record);
        record->plugin->Release();
        FreeLibrary(record->library);
        free(record->name);
        free(record->arguments);
        delete record;
    }
    if (host_ != nullptr) host_->Destroy();
    host_ = nullptr;
    if (varnet_ != nullptr) FreeLibrary(varnet_);
    varnet_ = nullptr;
    if (services_) {
        // The reverse of the order in StartServices, so that each service stops while those
        // started before it still run.
        const ServiceSlot slots[] = {SLOT_LAUNCH, SLOT_TRAY, SLOT_TASKS, SLOT_NOTIFICATIONS,
                                     SLOT_DESKTOP};
        for (ServiceSlot slot : slots) {
            ShellService* service = GetServiceSlot(slot);
            // The slot is emptied before Stop, so that nothing can fetch the service from it while
            // it shuts down.
            SetServiceSlot(slot, nullptr);
            if (service != nullptr) service->Stop();
        }
        services_ = false;
    }
    // The desktop's window stays until the program ends, as in the shell.
    if (parent_ != nullptr && ownParent_) DestroyWindow(parent_);
    parent_ = nullptr;
    ownParent_ = false;
    // COM came before the services and so goes after them.
    com_.reset();
}

HWND Stage::Bar() const {
    return host_ != nullptr ? host_->GetWindow() : nullptr;
}

ShellList* Stage::Tasks() const {
    TaskManager* tasks = ShellTasks();
    return tasks != nullptr ? static_cast<ShellList*>(tasks) : nullptr;
}

ShellList* Stage::Tray() const {
    SystemTray* tray = ShellTray();
    return tray != nullptr ? static_cast<ShellList*>(tray) : nullptr;
}

bool Helper::Start(const std::string& program) {
    // The ping makes Start wait until the program really answers; an empty answer counts as a
    // failed start.
    return child_.Start(program) && Ask("ping") != "";
}

std::string Helper::Ask(const std::string& line) {
    // The leading colons pick the free function; without them the member of the same name would
    // hide it.
    return ::Ask(child_, line, 30000);
}

void Helper::Exit() {
    // Only a program that said goodbye is waited for, so one that does not answer costs no further
    // wait here.
    if (Ask("exit") == "bye") child_.Wait(10000);
}

std::string Decimal(HWND window) {
    // Window handles fit in 32 bits, so unsigned long loses nothing: 0x1A2B4 becomes 107188.
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
}

HWND ParseWindow(const std::string& text) {
    // Base 0 takes both decimal and 0x forms, so 107188 and 0x1A2B4 give the same window. Text
    // without a number gives null.
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(text.c_str(), nullptr, 0)));
}

// Lists direct children only, and a null className matches every class. Class names and titles
// longer than 511 characters are cut, and a failed read gives an empty string.
std::vector<ChildWindow> ChildrenOf(HWND parent, const char* className) {
    std::vector<ChildWindow> children;
    for (HWND child = FindWindowExA(parent, nullptr, className, nullptr); child != nullptr;
         child = FindWindowExA(parent, child, className, nullptr)) {
        ChildWindow info;
        info.window = child;
        char text[512];
        int length = GetClassNameA(child, text, sizeof(text));
        info.className.assign(text, length > 0 ? length : 0);
        length = GetWindowTextA(child, text, sizeof(text));
        info.text.assign(text, length > 0 ? length : 0);
        GetWindowRect(child, &info.rect);
        info.visible = IsWindowVisible(child) != FALSE;
        children.push_back(info);
    }
    return children;
}

std::vector<ChildWindow> ShownChildrenOf(HWND parent, const char* className) {
    std::vector<ChildWindow> shown;
    for (const ChildWindow& child : ChildrenOf(parent, className)) {
        // A visible window of no width is left out too. Sorting by the left edge then gives the
        // order seen on the bar, whatever the stacking order.
        if (child.visible && child.rect.right > child.rect.left) shown.push_back(child);
    }
    std::sort(shown.begin(), shown.end(),
              [](const ChildWindow& a, const ChildWindow& b) { return a.rect.left < b.rect.left; });
    return shown;
}

std::vector<std::string> Texts(const std::vector<ChildWindow>& children) {
    std::vector<std::string> texts;
    for (const ChildWindow& child : children) texts.push_back(child.text);
    return texts;
}

POINT CenterOf(const RECT& rect) {
    // For 40, 2, 140, 24 this gives 90, 13.
    POINT at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return at;
}

void MoveMouse(POINT at) {
    SendMouse({MouseMoveInput(at)});
    PumpMessagesFor(50);
}

void Click(POINT at, bool right) {
    // The pointer arrives and messages are pumped before the press, so that the window under it
    // can handle the move first.
    MoveMouse(at);
    SendMouse({MouseMoveInput(at, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN),
               MouseMoveInput(at, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)});
    PumpMessagesFor(50);
}

void DoubleClick(POINT at) {
    MoveMouse(at);
    // Both clicks go out together at one point, so that they fall within the system's double-click
    // time and distance.
    SendMouse({MouseMoveInput(at, MOUSEEVENTF_LEFTDOWN), MouseMoveInput(at, MOUSEEVENTF_LEFTUP),
               MouseMoveInput(at, MOUSEEVENTF_LEFTDOWN), MouseMoveInput(at, MOUSEEVENTF_LEFTUP)});
    PumpMessagesFor(50);
}

std::string TooltipAt(POINT at) {
    MoveMouse(at);
    // A second move of one pixel gives the window movement inside itself, after the one that
    // brought the pointer in.
    MoveMouse({at.x + 1, at.y});
    HWND tip = nullptr;
    bool shown = WaitUntil(
        [&] {
            // The variable is captured by reference, so on success it still holds the visible
            // tooltip whose text is read below. If none shows in time the result is an empty
            // string.
            for (tip = FindWindowA(TOOLTIPS_CLASSA, nullptr); tip != nullptr;
                 tip = FindWindowExA(nullptr, tip, TOOLTIPS_CLASSA, nullptr))
                if (IsWindowVisible(tip)) return true;
            return false;
        },
        5000);
    if (!shown) return "";
    char text[512] = "";
    GetWindowTextA(tip, text, sizeof(text));
    return text;
}

std::vector<COLORREF> ScreenPixels(const RECT& rect) {
    std::vector<COLORREF> pixels;
    WindowDc screen(nullptr);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    MemoryDc memory(screen.Dc());
    ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.Dc(), width, height));
    // Declared after the bitmap and so undone before it: a bitmap must be out of the device
    // context when it is deleted.
    ScopedSelect selected(memory.Dc(), bitmap);
    BitBlt(memory.Dc(), 0, 0, width, height, screen.Dc(), rect.left, rect.top, SRCCOPY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory.Dc(), x, y));
    return pixels;
}

bool SaveScreenBitmap(const std::string& path, const RECT* rect) {
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (rect != nullptr) area = *rect;
    const int width = area.right - area.left, height = area.bottom - area.top;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes and take 16.
    // GetDIBits writes rows of this length, so the buffer must be sized by it.
    const DWORD stride = ((width * 3 + 3) / 4) * 4;
    header.biSizeImage = stride * height;
    std::vector<BYTE> bits(header.biSizeImage);
    {
        WindowDc screen(nullptr);
        MemoryDc memory(screen.Dc());
        ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.Dc(), width, height));
        {
            // GetDIBits reads a bitmap that no device context holds.
            ScopedSelect selected(memory.Dc(), bitmap);
            BitBlt(memory.Dc(), 0, 0, width, height, screen.Dc(), area.left, area.top, SRCCOPY);
        }
        GetDIBits(memory.Dc(), bitmap, 0, height, bits.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    }
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54, because a 24-bit bitmap needs
    // no colour table.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    // A short write at any of the three parts gives false, but the file is closed either way and
    // what was written stays on disk.
    bool ok = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&header, sizeof(header), 1, out) == 1 &&
              fwrite(bits.data(), 1, bits.size(), out) == bits.size();
    fclose(out);
    return ok;
}
