/* The wide forms of the records as a plugin in plain C reads them: through
   the kit's C header alone, by its accessors and its offsets. */
#include <stddef.h>

#include "kit/corvane_plugin.h"
#include "kit/tests/wide_records.h"

unsigned CWideOffset(int field) {
    switch (field) {
        case 0: return (unsigned)offsetof(LaunchNodeW, name);
        case 1: return (unsigned)offsetof(LaunchNodeW, path);
        case 2: return (unsigned)offsetof(LaunchNodeW, arguments);
        case 3: return (unsigned)sizeof(LaunchNodeW);
        case 4: return (unsigned)offsetof(TaskItemW, title);
        case 5: return (unsigned)sizeof(TaskItemW);
        case 6: return (unsigned)offsetof(TrayIconW, tip);
        case 7: return (unsigned)sizeof(TrayIconW);
        case 8: return (unsigned)offsetof(TrayBalloonW, title);
        case 9: return (unsigned)offsetof(TrayBalloonW, text);
        case 10: return (unsigned)sizeof(TrayBalloonW);
        case 11: return (unsigned)offsetof(PluginRecordW, name);
        case 12: return (unsigned)sizeof(PluginRecordW);
        case 13: return (unsigned)PLUGIN_MSG_TITLEW;
        default: return 0;
    }
}

const WCHAR* CWideLaunchName(const void* node) {
    return LaunchNodeWide((const LaunchNode*)node)->name;
}
const WCHAR* CWideLaunchPath(const void* node) {
    return LaunchNodeWide((const LaunchNode*)node)->path;
}
const char* CAnsiLaunchName(const void* node) {
    return ((const LaunchNode*)node)->name;
}
