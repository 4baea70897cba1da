/* The wide records read from plain C (wide_records.c). */
#ifndef CORVANE_KIT_TESTS_WIDE_RECORDS_H
#define CORVANE_KIT_TESTS_WIDE_RECORDS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0..2 LaunchNodeW's name, path, arguments, 3 its size; 4, 5 TaskItemW's
   title and size; 6, 7 TrayIconW's tip and size; 8..10 TrayBalloonW's
   title, text and size; 11, 12 PluginRecordW's name and size; as the C
   header lays them out; 13 the number of PLUGIN_MSG_TITLEW. */
unsigned CWideOffset(int field);
const WCHAR* CWideLaunchName(const void* node);
const WCHAR* CWideLaunchPath(const void* node);
const char* CAnsiLaunchName(const void* node);

#ifdef __cplusplus
}
#endif

#endif
