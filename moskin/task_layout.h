// How the task buttons share the room the bar gives them: equal widths up
// to a most, down to a least, row after row; when even the least does not
// fit, as many as fit at the least width and a button at the end of the
// last row that lists the rest.
#ifndef MOSKIN_TASK_LAYOUT_H
#define MOSKIN_TASK_LAYOUT_H

struct TaskLayout {
    int shown;        // buttons shown, the first ones of the list
    int buttonWidth;  // each shown button's width
    bool overflow;    // the rest are listed by the overflow button
    int overflowX;    // where the overflow button starts in its row
    int perRow;       // buttons in each full row: button i is in row i / perRow
    int overflowRow;  // the row of the overflow button
};

// count buttons in rows of width pixels, gap pixels between them. With one
// row they fill it as before; with more, the rows take the same number of
// buttons, the last row what is left.
TaskLayout LayoutTaskButtons(int count, int width, int gap, int minWidth, int maxWidth,
                             int overflowWidth, int rows = 1);

#endif
