// The user's desktop picture: the desktop colour and the wallpaper set under
// HKEY_CURRENT_USER\Control Panel\Desktop ("Wallpaper", "WallpaperStyle",
// "TileWallpaper"), drawn as the platform draws them.
#ifndef CORVANE_DESKTOP_WALLPAPER_H
#define CORVANE_DESKTOP_WALLPAPER_H

#include <windows.h>

// Whether PaintDesktop draws nothing of the user's desktop from this process:
// under Wine it paints plain white from every process but Wine's own desktop.
bool PaintDesktopPaintsNothing();

// Paints area (in dc's coordinates, whose origin is the screen's top-left) of
// a screen of width x height: the desktop colour (COLOR_BACKGROUND), then the
// wallpaper (a bitmap, or any picture the platform's imaging components read:
// PNG, JPEG, GIF, ...), tiled, centred, stretched, fitted or filling the
// screen as its style says. A wallpaper that cannot be read leaves the colour
// alone.
void PaintUserDesktop(HDC dc, const RECT& area, int width, int height);

// Forgets the wallpaper read last, so that the next paint reads it again
// (the same path may hold a new picture).
void ForgetWallpaper();

#endif
