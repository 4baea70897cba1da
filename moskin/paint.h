// Drawing on the bar: sizes at the bar's scale, the bar's own background
// behind a plugin's windows, painting through a buffer so that nothing
// flickers, the bar's font, icons and tooltips.
#ifndef MOSKIN_PAINT_H
#define MOSKIN_PAINT_H

#include <windows.h>

#include "core/scoped.h"

// pixels at 96 dots per inch, at window's scale.
int Scaled(HWND window, int pixels);

// Paints what the bar behind window shows into area of dc (window's client
// coordinates): the bar paints itself there through WM_PRINTCLIENT.
void DrawBarBackground(HWND window, HDC dc, const RECT& area);

// WM_PAINT into a memory bitmap of the client's size, which already holds
// the bar's background; copied to the window in one piece at the end.
class BufferedPaint {
public:
    explicit BufferedPaint(HWND window);
    ~BufferedPaint();
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;

    // The buffer, or the window's own DC when no buffer could be made;
    // null when there is nothing to paint on.
    HDC Dc() const { return buffer_ != nullptr ? buffer_ : paint_.Dc(); }
    const RECT& Client() const { return client_; }

private:
    PaintScope paint_;
    RECT client_;
    HDC buffer_;
    HBITMAP bitmap_;
    HGDIOBJ oldBitmap_;
};

// The platform's message font (bold when asked); the caller deletes it.
HFONT MakeBarFont(bool bold);

// The small icon size of the platform (16 at 96 dots per inch).
int SmallIconSize();
// The generic application icon at the small size (shared: never destroyed).
HICON GenericIcon();

// A tooltip window for owner's tools; each tool is a child window whose
// text owner gives on TTN_GETDISPINFO.
HWND MakeTooltip(HWND owner);
// Before a tooltip of MakeTooltip is destroyed.
void ForgetTooltip(HWND tooltip);
// Removes what watches for menus and windows opening (the library goes).
void StopTooltipWatch();
void AddTool(HWND tooltip, HWND owner, HWND tool);
void RemoveTool(HWND tooltip, HWND owner, HWND tool);
// Answers a WM_NOTIFY of TTN_GETDISPINFO (A or W) with text; false for any
// other notification. The tool's window is *tool.
bool IsTooltipTextRequest(HWND window, LPARAM lParam, HWND* tool);
void AnswerTooltip(LPARAM lParam, LPCSTR text);
void AnswerTooltip(LPARAM lParam, LPCWSTR text);

#endif
