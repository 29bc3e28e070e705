/*
 * Finding the effect plug-in --plugin names: a file path, or a NAME that is
 * looked for as NAME.dll in the folders of ORVANE_PLUGIN_PATH, then in
 * plugins\ beside the program, then in the current folder.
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

// The folders --plugin NAME searches, in order: those of
// ORVANE_PLUGIN_PATH (';'-separated; under Wine Unix folders too, also
// ':'-separated), then plugins\ beside the program. Each is a full Windows
// path ending in a backslash.
std::vector<std::wstring> PluginFolders();

#endif
