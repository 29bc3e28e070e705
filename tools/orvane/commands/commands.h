/*
 * The commands of orvane, each run with the options its part of the command
 * line gave (command_line.h). Each throws ToolError for a failure and returns
 * only on success.
 */
#ifndef ORVANE_TOOLS_ORVANE_COMMANDS_COMMANDS_H
#define ORVANE_TOOLS_ORVANE_COMMANDS_COMMANDS_H

#include "tools/orvane/commands/command_line.h"

#include <string>
#include <vector>

// Runs the command `args` (the arguments after the program name) names:
// the exit code, after the one line that says why for a failure.
int RunCommandLine(const std::vector<std::wstring>& args);

// orvane apply: runs INPUT through the plug-in into OUTPUT.
void RunApply(const ApplyOptions& options);
// orvane params: prints the plug-in's parameter table.
void RunParams(const ParamsOptions& options);
// orvane plugins: lists the plug-ins --plugin NAME finds.
void RunPlugins(const PluginsOptions& options);
// orvane __probe: examines one plug-in for its parent (probe_child.h).
void RunProbe(const ProbeOptions& options);
// orvane info: prints what the platform delivers of INPUT, as key=value lines.
void RunInfo(const InfoOptions& options);
// orvane play: shows INPUT through the plug-in in a window, with its sound, until it ends or is closed.
void RunPlay(const PlayOptions& options);

#endif
