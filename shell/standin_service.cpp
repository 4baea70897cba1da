/*
 * Supplies do-nothing services that own themselves: the factories allocate without throwing, so
 * they answer null when memory runs out, and Stop deletes the object, after which no pointer to it
 * may be used.
 */
#include "shell/standin_service.h"

#include <new>

namespace {

class StandInService final : public ShellService {
public:
    HRESULT Start(HINSTANCE, HWND) override { return S_OK; }
    HRESULT Stop() override {
        delete this;
        return S_OK;
    }
};

class StandInDesktop final : public ShellWindow, public ShellService {
public:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND GetWindow() override { return nullptr; }
    LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    BOOL PostMessage(UINT, WPARAM, LPARAM) override { return FALSE; }
    HRESULT Start(HINSTANCE, HWND) override { return S_OK; }
    HRESULT Stop() override {
        delete this;
        return S_OK;
    }
};

}  // namespace

ShellService* NewStandInService() { return new (std::nothrow) StandInService; }

ShellService* NewStandInDesktop() {
    StandInDesktop* desktop = new (std::nothrow) StandInDesktop;
    // The cast picks the second base, whose address can differ from the object's own.
    return desktop ? static_cast<ShellService*>(desktop) : nullptr;
}

ShellWindow* StandInDesktopWindow(ShellService* desktop) {
    // The downcast is unchecked: pass a pointer from NewStandInDesktop or null, nothing else.
    return desktop ? static_cast<StandInDesktop*>(desktop) : nullptr;
}
