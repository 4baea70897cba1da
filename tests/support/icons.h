// Icons of the tests' own.
#ifndef CORVANE_SUPPORT_ICONS_H
#define CORVANE_SUPPORT_ICONS_H

#include <windows.h>

// A monochrome size x size icon (16 or 32) whose image bytes are all shade;
// icons of different shades look different. The caller destroys it.
HICON MakeTestIcon(int size = 32, BYTE shade = 0xAA);
// The width of an icon's image, 0 when icon is no icon.
int IconSize(HICON icon);
// True while icon is a live icon of this process.
bool IsIcon(HICON icon);

#endif
