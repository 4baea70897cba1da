#include "desktop/work_area.h"

#include "core/config_map.h"
#include "core/scoped.h"
#include "core/work_area_change.h"
#include "platform/brisel.h"

void SetWorkArea(LONG left, LONG top, LONG right, LONG bottom) {
    ChangeWorkArea(RECT{left, top, right, bottom});
}

// Setting the current area once more first announces it as it is, before the
// change itself. A read changes nothing and announces nothing.
static void RestateWorkArea() {
    RECT current = {};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &current, 0))
        SetWorkArea(current.left, current.top, current.right, current.bottom);
}

void ApplyDesktopArea() {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kDesktopPath) != ERROR_SUCCESS) return;
    if (RegGetValueDW(key, kSetDesktopAreaValue, 0) != 1) return;
    // Values of the wrong type or size read as 0.
    LONG left = static_cast<LONG>(RegGetValueDW(key, kAreaLeftValue, 0));
    LONG right = static_cast<LONG>(RegGetValueDW(key, kAreaRightValue, 0));
    LONG bottom = static_cast<LONG>(RegGetValueDW(key, kAreaBottomValue, 0));
    LONG top = static_cast<LONG>(RegGetValueDW(key, kAreaTopValue, 0));
    RestateWorkArea();
    SetWorkArea(left, top, right, bottom);
}

void ResetWorkArea() {
    RestateWorkArea();
    SetWorkArea(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // Given back at the end: told before the shell goes, as far as programs
    // that are busy let it be told in a moment.
    WaitForWorkAreaTold(2000);
}
