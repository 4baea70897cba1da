// The start menu's search: a field beside the bar where the menu was, and
// below it the entries of the launch tree whose names hold what is typed,
// each with its icon and the folder it lies in, updated at each key. A text
// that names no entry but a command is offered as "Run <text>". Arrows and
// the pointer choose, Enter starts the chosen (the first until then), Esc
// goes back to the menu; a click elsewhere closes it. The field and the
// results answer screen readers with their own accessible objects.
#ifndef MOSKIN_SEARCH_WINDOW_H
#define MOSKIN_SEARCH_WINDOW_H

#include <windows.h>

#include "kit/shell_api.h"
#include "moskin/launch_run.h"
#include "moskin/pod_array.h"
#include "moskin/search_index.h"

class StartSearch {
public:
    // Posted to the owner when Esc asks for the start menu again.
    static const UINT kMenuAgain = WM_APP + 0x5A8;

    StartSearch() = default;
    ~StartSearch();
    StartSearch(const StartSearch&) = delete;
    StartSearch& operator=(const StartSearch&) = delete;

    // Shows the search beside the bar of owner, at anchor's left end away
    // from the bar's edge, holding typed (may be empty), with the entries of
    // tree. front is the window to give the front back to when it closes
    // without starting anything. fromMenu: shown by a key the open menu is
    // handling. False when it could not be shown.
    bool Show(HWND owner, const RECT& anchor, UINT edge, ShellTree* tree, const WCHAR* typed, HWND front,
              bool fromMenu = false);
    // Closes it; the front goes back to where it was when asked.
    void Close(bool frontBack);
    bool IsShown() const { return window_ != nullptr; }

    HWND Window() const { return window_; }
    HWND Field() const { return field_; }
    HWND Results() const { return results_; }
    SearchIndex& Index() { return index_; }

    // The rows shown: "Run <text>" first when offered, then the entries.
    int RowCount() const { return found_.Count() + (runOffered_ ? 1 : 0); }
    // A row's name and the folder it lies in (empty for the command).
    void RowName(int row, WCHAR* text, int size) const;
    void RowFolder(int row, WCHAR* text, int size) const;
    int Chosen() const { return chosen_; }
    // Where the row shows, in screen coordinates; false when it is
    // scrolled out of sight.
    bool RowRect(int row, RECT* rect) const;
    void Choose(int row);
    // Starts the row's entry or command, after closing.
    void Start(int row);

private:
    static LRESULT CALLBACK PopupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ResultsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FieldProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR data);
    LRESULT OnPopup(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnResults(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnFieldKey(UINT message, WPARAM wParam);
    bool Register();
    void Unregister();
    void Update();
    void Back();
    void PaintResults(HDC dc, const RECT& client);
    int RowAt(POINT client) const;
    int VisibleRows() const;
    void KeepInSight();
    HICON RowIcon(int row) const;

    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    HWND field_ = nullptr;
    HWND results_ = nullptr;
    HWND front_ = nullptr;
    ShellTree* tree_ = nullptr;
    HFONT font_ = nullptr;
    SearchIndex index_;
    ProgramNames programs_;
    PodArray<int> found_;
    bool runOffered_ = false;
    WCHAR text_[512] = L"";
    int chosen_ = -1;
    int top_ = 0;
    int rowHeight_ = 0;
    int lineHeight_ = 0;
    POINT lastPointer_ = {-1, -1};
    bool closing_ = false;
    bool building_ = false;
    bool registered_ = false;
};

#endif
