// Counting a process's GDI and USER objects, to show that nothing leaks.
#ifndef CORVANE_SUPPORT_GUI_OBJECTS_H
#define CORVANE_SUPPORT_GUI_OBJECTS_H

#include <windows.h>

#include <string>

struct GuiObjectCounts {
    // What GetGuiResources reports (Wine answers 0 for both).
    DWORD gdiReported = 0;
    DWORD userReported = 0;
    // Counted from the handle tables, which Wine keeps as the platform
    // does: live GDI objects, icons and cursors, and windows of this process.
    int gdiObjects = 0;
    int icons = 0;
    int windows = 0;

    bool operator==(const GuiObjectCounts& other) const;
    std::string Describe() const;
};

// The current process's counts. Takes a moment: it probes every handle.
GuiObjectCounts CountGuiObjects();

// Bytes in busy blocks of every heap of the process.
size_t HeapBytesInUse();

#endif
