#include "moskin/task_layout.h"

TaskLayout LayoutTaskButtons(int count, int width, int gap, int minWidth, int maxWidth,
                             int overflowWidth, int rows) {
    TaskLayout layout = {0, 0, false, 0, 1, 0};
    if (count <= 0 || width <= 0) return layout;
    if (rows < 1) rows = 1;
    // As many in each row as the rows hold evenly.
    int perRow = (count + rows - 1) / rows;
    int each = (width - (perRow - 1) * gap) / perRow;
    if (each >= minWidth) {
        layout.shown = count;
        layout.buttonWidth = each < maxWidth ? each : maxWidth;
        layout.perRow = perRow;
        return layout;
    }
    layout.overflow = true;
    layout.overflowRow = rows - 1;
    if (rows == 1) {
        // Each shown button is followed by a gap, then comes the overflow button.
        int room = width - overflowWidth;
        int shown = room > 0 ? room / (minWidth + gap) : 0;
        if (shown >= count) shown = count - 1;
        layout.shown = shown;
        if (shown > 0) {
            int widthEach = (room - shown * gap) / shown;
            layout.buttonWidth = widthEach < maxWidth ? widthEach : maxWidth;
        }
        layout.perRow = shown > 0 ? shown : 1;
        layout.overflowX = shown * (layout.buttonWidth + gap);
        return layout;
    }
    // Full rows of buttons at the least width spread over the row; the last
    // row ends with the overflow button.
    perRow = (width + gap) / (minWidth + gap);
    if (perRow < 1) perRow = 1;
    int widthEach = (width - (perRow - 1) * gap) / perRow;
    layout.buttonWidth = widthEach < maxWidth ? widthEach : maxWidth;
    int last = (width - overflowWidth) / (layout.buttonWidth + gap);
    if (last < 0) last = 0;
    int shown = perRow * (rows - 1) + last;
    if (shown >= count) shown = count - 1;
    layout.shown = shown;
    layout.perRow = perRow;
    layout.overflowX = (shown - perRow * (rows - 1)) * (layout.buttonWidth + gap);
    return layout;
}
