// Picture files of the tests' own making: a left half of one colour and a
// right half of another, as a BMP written by hand or as a PNG or JPEG made by
// the platform's imaging components.
#ifndef CORVANE_DESKTOP_TESTS_PICTURES_H
#define CORVANE_DESKTOP_TESTS_PICTURES_H

#include <windows.h>

#include <string>

enum class PictureFormat { kBmp, kPng, kJpeg };

bool WriteHalvesPicture(const std::string& path, PictureFormat format, int width, int height,
                        COLORREF left = RGB(255, 0, 0), COLORREF right = RGB(0, 0, 255));

// Whether two colours differ by at most tolerance in each channel (a JPEG
// keeps colours only about).
bool NearColour(COLORREF a, COLORREF b, int tolerance);

#endif
