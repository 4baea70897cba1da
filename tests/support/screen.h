// What the user sees and does, from outside the window system's own books:
// the X display's pixels (ImageMagick's import) and the X server's own
// pointer and keyboard (xdotool). In a Wine virtual desktop the window list
// and the X stacking can disagree; these read and drive the X side.
#ifndef CORVANE_SUPPORT_SCREEN_H
#define CORVANE_SUPPORT_SCREEN_H

#include <windows.h>

#include <string>
#include <vector>

// Runs a program of the host system (a Unix command line, searched on the
// host's path) and waits up to timeoutMs for it to end. False when it could
// not be started or did not end in time. Its exit code does not come back
// through Wine, so callers check what it made.
bool RunHostProgram(const std::string& commandLine, DWORD timeoutMs = 20000);

// The whole X display as it is on the screen, read once by Take.
class ScreenShot {
public:
    // Reads the display of this process's session; false when it could not.
    bool Take();
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixel at (x, y) of the screen, CLR_INVALID outside.
    COLORREF At(int x, int y) const;
    // At(at.x, at.y).
    COLORREF At(POINT at) const { return At(at.x, at.y); }
    // How many pixels of area (screen coordinates, clipped) are colour.
    int Count(const RECT& area, COLORREF colour) const;
    // How many pixels of area (screen coordinates) differ in other.
    int Differing(const ScreenShot& other, const RECT& area) const;
    // Writes the shot as a PNG file of the host (a Unix path), to look at
    // after a failed test; false when it could not.
    bool SavePng(const std::string& unixPath) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> rgb_;
};

// The X server's pointer moved to at (screen coordinates; the virtual
// desktop lies at the display's origin) and button 1, 2 or 3 clicked there.
bool XClick(POINT at, int button = 1);
// Button 1, 2 or 3 pressed at from, the pointer moved to to in a few steps,
// and the button released there.
bool XDrag(POINT from, POINT to, int button = 1);
// The pointer moved to at, nothing pressed.
bool XMove(POINT at);
// Keys typed on the X server's keyboard, in xdotool's names: "super+d",
// "ctrl+Escape", "alt+Tab", "Return".
bool XKeys(const std::string& keys);
// Keys pressed and kept down, or let go again (a held Alt: "alt").
bool XKeyDown(const std::string& keys);
bool XKeyUp(const std::string& keys);
// Text typed as keys.
bool XType(const std::string& text);

#endif
