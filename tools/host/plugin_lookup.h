/*
 * Finding the effect plug-in --plugin names: a file path, or a NAME that is
 * looked for as NAME.dll in the folders of ORVANE_PLUGIN_PATH, then in
 * plugins\ beside the program, then in the current folder (NAME.dll, then a
 * file named NAME itself).
 */
#ifndef ORVANE_TOOLS_HOST_PLUGIN_LOOKUP_H
#define ORVANE_TOOLS_HOST_PLUGIN_LOOKUP_H

#include <string>
#include <vector>

struct PluginFile {
    std::wstring given;  // as on the command line, for messages
    std::wstring path;   // full path
};

// --plugin's file. ToolError(PluginUnusable) when a NAME is found nowhere;
// a path that does not exist is left for the probe to report.
PluginFile FindPlugin(const std::wstring& given);
// The same with NAME searched for in `folders` (each ending in a separator),
// then in the current folder.
PluginFile FindPluginIn(const std::wstring& given, const std::vector<std::wstring>& folders);

// The folders --plugin NAME searches, in order: those of
// ORVANE_PLUGIN_PATH, then plugins\ beside the program. Each is a full
// Windows path ending in a backslash.
std::vector<std::wstring> PluginFolders();
// The folders of an ORVANE_PLUGIN_PATH value: ';'-separated, and under Wine
// an entry that starts with '/' is Unix folders, ':'-separated as a Linux
// shell lists them (a relative one taken from the current folder).
std::vector<std::wstring> PluginPathFolders(const std::wstring& list);

#endif
