// Buttons of our own classes as screen readers see them: an accessible
// object of the push-button role whose name is the window's text, whose
// state follows BM_GETSTATE and whose default action is BM_CLICK.
#ifndef MOSKIN_ACCESSIBLE_H
#define MOSKIN_ACCESSIBLE_H

#include <windows.h>
#include <unknwn.h>

// Answers WM_GETOBJECT for a button-like window; false when the request
// is not for the client object (the caller passes the message on then).
bool AnswerButtonObject(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* answer);

// The accessibility layer's two calls, loaded once asked for (null where the
// platform has none): screen readers keep talking to it.
typedef LRESULT(WINAPI* LresultFromObjectProc)(REFIID, WPARAM, LPUNKNOWN);
typedef HRESULT(WINAPI* StandardObjectProc)(HWND, LONG, REFIID, void**);
struct AccessibilityCalls {
    LresultFromObjectProc lresult;
    StandardObjectProc standardObject;
};
const AccessibilityCalls& AccessibilityLayer();

#endif
