/*
 * The plug-in loaded into the filter: IPluginParams::LoadPlugin, once the
 * filter knows the frame size, for the one instance; and what orvane asks of
 * the plug-in the filter has bound, through IPluginParams::CallPlugMain
 * (under the filter's plug-in lock, so it is safe while frames flow).
 */
#ifndef ORVANE_TOOLS_HOST_PLUGIN_LOADING_H
#define ORVANE_TOOLS_HOST_PLUGIN_LOADING_H

#include "tools/host/plugin_lookup.h"
#include "tools/host/plugin_probe.h"

#include <orvane.h>

#include <string>

// The plug-in's full path as the filter takes it. ToolError(PluginUnusable)
// for a path without an ANSI form or longer than a PluginPath holds.
PluginPath FilterPluginPath(const PluginFile& plugin);

// Loads the plug-in into the filter, whose input is connected: one load,
// one instance for width x height. ToolError(PluginRefused) when it refuses
// to instantiate, ToolError(PluginUnusable) when the filter cannot load what
// the probe could (a path without an ANSI form, too long a path).
void LoadIntoFilter(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height);

// The probe's questions asked of the plug-in the filter has bound: its
// FreeFrame name (PluginProbe::NameInInfo), and its needs (PluginProbe::Needs).
std::wstring FilterPluginName(IPluginParams* filter);
PluginNeeds FilterPluginNeeds(IPluginParams* filter);

#endif
