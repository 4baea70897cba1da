// How the task buttons share the room the bar gives them: equal widths up
// to a most, down to a least; when even the least does not fit, as many as
// fit at the least width and a button at their end that lists the rest.
#ifndef MOSKIN_TASK_LAYOUT_H
#define MOSKIN_TASK_LAYOUT_H

struct TaskLayout {
    int shown;        // buttons shown, the first ones of the list
    int buttonWidth;  // each shown button's width
    bool overflow;    // the rest are listed by the overflow button
    int overflowX;    // where the overflow button starts
};

// count buttons in width pixels, gap pixels between them.
TaskLayout LayoutTaskButtons(int count, int width, int gap, int minWidth, int maxWidth,
                             int overflowWidth);

#endif
