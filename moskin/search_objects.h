// What screen readers see of the start menu's search: the field, a text
// named "Search" whose value is what was typed, and the results, a list
// named "Search results" whose items are named by the entries (or "Run
// <text>"), described by the folder they lie in, with the chosen one
// selected and focused.
#ifndef MOSKIN_SEARCH_OBJECTS_H
#define MOSKIN_SEARCH_OBJECTS_H

#include <windows.h>

// WM_GETOBJECT of the field and of the results window; false when the
// request is not for the client object.
bool AnswerSearchFieldObject(HWND field, WPARAM wParam, LPARAM lParam, LRESULT* answer);
bool AnswerSearchResultsObject(HWND results, WPARAM wParam, LPARAM lParam, LRESULT* answer);

#endif
