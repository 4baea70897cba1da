/*
 * Divides the bar's width evenly among the buttons; when that falls below the minimum, it keeps as
 * many as fit and reserves the end for the overflow button.
 */
#include "moskin/task_layout.h"

TaskLayout LayoutTaskButtons(int count, int width, int gap, int minWidth, int maxWidth,
                             int overflowWidth) {
    TaskLayout layout = {0, 0, false, 0};
    if (count <= 0 || width <= 0) return layout;
    int each = (width - (count - 1) * gap) / count;
    if (each >= minWidth) {
        layout.shown = count;
        layout.buttonWidth = each < maxWidth ? each : maxWidth;
        return layout;
    }
    // Each shown button is followed by a gap, then comes the overflow button.
    int room = width - overflowWidth;
    int shown = room > 0 ? room / (minWidth + gap) : 0;
    if (shown >= count) shown = count - 1;
    layout.shown = shown;
    layout.overflow = true;
    if (shown > 0) {
        // Ten buttons, width 400, gap 3, minimum 48, overflow 24: room 376, 7 shown, each 50 wide.
        int widthEach = (room - shown * gap) / shown;
        layout.buttonWidth = widthEach < maxWidth ? widthEach : maxWidth;
    }
    layout.overflowX = shown * (layout.buttonWidth + gap);
    return layout;
}
