// What every plugin of the library does the same way: its one window, a
// child of the bar's window made in Attach; where the bar puts it; the edge
// the bar is docked at; its title; asking the bar for a new layout; and its
// end in Release.
#ifndef MOSKIN_PLUGIN_BASE_H
#define MOSKIN_PLUGIN_BASE_H

#include "moskin/moskin.h"

class PluginBase : public ShellPlugin, public WindowHandler {
public:
    HWND GetWindow() override { return window_; }
    HRESULT GetSize(SIZE* size) override final;
    HRESULT SetBounds(const RECT* bounds) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT GetTitle(LPSTR buffer, LONG size) override;
    HRESULT Attach(PluginHost* host, LONG reserved1, LONG reserved2, LPCSTR arguments) override;
    HRESULT Release() override;

protected:
    explicit PluginBase(LPCSTR title);
    ~PluginBase() override;

    // Makes the plugin's window under the bar's window; null on failure.
    virtual HWND MakeWindow(HWND bar) = 0;
    // The room wanted now: a width (or PLUGIN_SIZE_FILL) and a height.
    virtual SIZE WantedSize() = 0;
    // After the bar moved or sized the window.
    virtual void Arrange() {}
    // After the bar told a new edge.
    virtual void EdgeChanged() {}

    // Asks the bar to lay its plugins out again, once the message in
    // progress is done; several asks before the bar's layout make one.
    void AskForLayout();
    // A window of class under parent whose messages come to OnMessage.
    HWND MakeOwnWindow(LPCSTR className, HWND parent, LPCSTR text, DWORD style, DWORD exStyle = 0);

    // The keyboard along the bar (Win+T, Win+B, then Tab and Shift+Tab): a
    // plugin that takes it answers TakeKeysMessage() nonzero, with its first
    // stop chosen for wParam kKeysFromBefore, its last for kKeysFromAfter;
    // lParam is the window in front before the keyboard came to the bar.
    static UINT TakeKeysMessage();
    // True for TakeKeysMessage() sent by PassKeys of a plugin of this thread
    // (another program's, sent or posted, is refused).
    static bool AsksForKeys(HWND window, UINT message, LPARAM lParam);
    enum : WPARAM { kKeysFromBefore = 1, kKeysFromAfter = 2 };
    // The bar in front with the keyboard on the plugin's window.
    void TakeKeyboard();
    // Hands the keyboard to the next plugin along the bar (forward) or the
    // one before; true when one took it.
    bool PassKeys(bool forward, HWND before);
    // The bar's own menu, at the screen point at (Apps or Shift+F10 on what
    // has no menu of its own).
    void OpenBarMenu(POINT at);
    // Where a menu for the element at rect opens: its left edge, on the
    // bar's inner side.
    POINT MenuPointFor(const RECT& rect) const;
    // Gives the front back to before, when it is still there.
    static void GiveFrontBack(HWND before);

    // A plugin that is a single stop of the keyboard along the bar, shown by
    // element: HandleStopKeys takes the keyboard when a band passes it on,
    // and while it has it the menu key or Shift+F10 opens the bar's menu at
    // element, Tab and Right pass it on, Shift+Tab and Left back, Escape
    // gives the front back, and Enter or Space call PressedByKeys with the
    // window that was in front. True when message was one of those, with
    // its answer.
    bool HandleStopKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, HWND element,
                        LRESULT* answer);
    virtual void PressedByKeys(HWND before) { (void)before; }
    // The focus mark inside area, while the stop has the keyboard.
    void DrawStopFocus(HDC dc, RECT area) const;

    PluginHost* host_ = nullptr;
    HWND window_ = nullptr;
    UINT edge_ = ABE_TOP;

private:
    bool OnStopKey(UINT key, HWND element);

    LPCSTR title_;
    bool layoutAsked_ = false;
    HWND stopElement_ = nullptr;  // while the stop has the keyboard
    HWND stopBefore_ = nullptr;   // in front before the keys came to the bar
};

// A plugin whose window is a band of button windows: the band's and the
// buttons' messages come to their own handlers, each button's tooltip text
// comes from TipOf, and what the handlers pass on gets the defaults.
class ButtonBand : public PluginBase {
protected:
    using PluginBase::PluginBase;

    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override final;
    virtual LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The whole text for a button's tooltip; kept by the band.
    virtual const WCHAR* TipOf(HWND button) = 0;
    // What the handlers do with a message they leave alone.
    LRESULT BandDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT ButtonDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The band under the bar, of class; null on failure. Its tooltip window
    // follows once the bar has been painted.
    HWND MakeBand(HWND bar, LPCSTR className);
    // A button window of class under the band, with its tooltip (now, or
    // when the band's tooltip is made); null on failure.
    HWND MakeButton(LPCSTR className, LPCSTR text, DWORD style);
    // Its tooltip goes, then the window.
    void DropButton(HWND button);

    HWND tooltip_ = nullptr;

private:
    // Makes the band's tooltip with the buttons made so far.
    void MakeTooltipNow();
};

#endif
