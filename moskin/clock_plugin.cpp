// The clock alone (index 0): the clock in a sunken well of its own.
#include <new>

#include "moskin/chrome.h"
#include "moskin/clock.h"
#include "moskin/paint.h"
#include "moskin/plugin_base.h"

namespace {

const char kClockBandClass[] = "MoskinClockBand";
const int kWell = 2;  // the sunken edge and its padding, at 96 dots per inch
const int kMinHeight = 22;

class ClockPlugin final : public PluginBase {
public:
    ClockPlugin() : PluginBase("Clock") {}

protected:
    HWND MakeWindow(HWND bar) override {
        if (!UseWindowClass(kClockBandClass, WindowHandler::Procedure, 0)) return nullptr;
        HWND band = MakeOwnWindow(kClockBandClass, bar, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
        if (band == nullptr) return nullptr;
        // Without a clock the band is still returned; WantedSize then counts the clock as 0 by 0
        // and Arrange does nothing.
        clock_ = MakeClockWindow(band);
        return band;
    }

    SIZE WantedSize() override {
        SIZE clock = clock_ != nullptr ? ClockSize(clock_) : SIZE{0, 0};
        const int well = Scaled(window_, kWell);
        SIZE size = {clock.cx + 2 * well, clock.cy + 2 * well};
        // With a 60 by 16 clock at 96 dots per inch, the wells give 64 by 20, and the height is
        // then raised to 22.
        if (size.cy < Scaled(window_, kMinHeight)) size.cy = Scaled(window_, kMinHeight);
        return size;
    }

    void Arrange() override {
        if (window_ == nullptr || clock_ == nullptr) return;
        RECT client;
        GetClientRect(window_, &client);
        const int well = Scaled(window_, kWell);
        SetWindowPos(clock_, nullptr, well, well, client.right - 2 * well, client.bottom - 2 * well,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case MOSKIN_MSG_CLOCK_RESIZED:
            AskForLayout();
            return 0;
        case WM_PAINT: {
            BufferedPaint paint(window);
            RECT area = paint.Client();
            if (paint.Dc() != nullptr) DrawEdge(paint.Dc(), &area, BDR_SUNKENOUTER, BF_RECT);
            return 0;
        }
        case WM_DESTROY:
            clock_ = nullptr;
            return 0;
        default:
            break;
        }
        LRESULT answer = 0;
        if (HandleBandDefault(window, message, &answer)) return answer;
        return DefWindowProcW(window, message, wParam, lParam);
    }

private:
    HWND clock_ = nullptr;
};

}  // namespace

ShellPlugin* NewClockPlugin() {
    return new (std::nothrow) ClockPlugin();
}
