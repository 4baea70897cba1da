/* The C plugin's reader of the wide records (c_plugin_wide.c). */
#ifndef CORVANE_PLUGINS_TEST_C_PLUGIN_WIDE_H
#define CORVANE_PLUGINS_TEST_C_PLUGIN_WIDE_H

/* Logs "<tag> revision R", then for each task "<tag> task <wide> ansi <ansi>",
   for each tray icon "<tag> tip <wide> ansi <ansi>" and for each entry of
   Programs "<tag> node <wide> ansi <ansi> path <wide path>", wide texts in UTF-8. */
void ExportWideLists(const char* tag);

#endif
