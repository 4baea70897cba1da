// A balloon: a small top-level window with a title, a text, an icon and a
// close button, whose stem points at a point on the screen (an icon of the
// tray area). It tells its owner what the user did by a posted message.
#ifndef MOSKIN_BALLOON_H
#define MOSKIN_BALLOON_H

#include <windows.h>

// Posted to the owner, lParam the balloon's window: the user clicked or
// closed it. What the user did stays with the balloon (TakeBalloonAnswer):
// any program can post the number, only the balloon can answer.
const UINT MOSKIN_MSG_BALLOON = WM_APP + 0x140;
enum : WPARAM { kBalloonClicked = 1, kBalloonClosed = 2 };
// What the user did to balloon, once: kBalloonClicked, kBalloonClosed, or 0
// when nothing was done (or it was taken already).
WPARAM TakeBalloonAnswer(HWND balloon);

// Class names, for those who look at it from outside.
extern const char kBalloonClass[];
// The close button's and the text's control ids.
enum : int { kBalloonCloseId = 1, kBalloonTextId = 2 };

struct BalloonContent {
    const WCHAR* title;
    const WCHAR* text;
    UINT infoFlags;  // NIIF_*: which icon, and its size
    HICON image;     // NIIF_USER's image, or null; the caller keeps it
};

// Shows a balloon whose stem tip is at anchor (screen coordinates), above
// it when above is set and below it otherwise, kept on anchor's monitor.
// The balloon never takes the activation. Null on failure. The owner
// destroys it with DestroyWindow.
HWND ShowBalloon(HWND owner, const BalloonContent& content, POINT anchor, bool above);

#endif
