/*
 * Loading the effect plug-in into the Orvane filter through IPluginParams,
 * with a clear verdict when it fails. LoadPlugin's answer alone cannot tell
 * every failure apart (E_UNEXPECTED for "does not load" and "no plugMain";
 * a failed FF_INITIALISE's answer reads like an instance id), so the tool
 * also looks at the library directly, loading it as the filter does: it
 * asks FF_INITIALISE itself (and undoes it) before the filter loads the
 * plug-in, and explains an E_UNEXPECTED.
 */
#ifndef ORVANE_TOOLS_ORVANE_PLUGIN_LOADING_H
#define ORVANE_TOOLS_ORVANE_PLUGIN_LOADING_H

#include "filter_factory.h"

#include <orvane.h>

#include <string>

// The plug-in as the user named it and as the filter takes it: a full path in
// the ANSI code page, at most 255 characters (a PluginPath record).
struct PluginFile {
    std::wstring path;
    std::string ansi_path;
};

// ToolError(PluginUnusable) when the path cannot be given to the filter.
PluginFile ResolvePluginFile(const std::wstring& given);

// A new filter with the plug-in loaded, before any connection (so for a
// frame size of 0 x 0). ToolError(PluginRefused) when it refuses to
// initialise, ToolError(PluginUnusable) when the library does not load or
// has no plugMain. A refusal to instantiate for 0 x 0 is no verdict: the
// plug-in stays bound without an instance, which still answers the global
// calls (parameter count, names, defaults).
Microsoft::WRL::ComPtr<IPluginParams> CreateFilterWithPlugin(FilterFactory& factory, const PluginFile& plugin);

// Loads the plug-in again now that the filter knows the frame size;
// ToolError(PluginRefused) when it refuses to instantiate for that size.
void LoadPluginForFrames(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height);

#endif
