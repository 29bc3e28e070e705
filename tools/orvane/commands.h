/*
 * The commands of orvane. Each throws ToolError for a failure and returns
 * only on success.
 */
#ifndef ORVANE_TOOLS_COMMANDS_H
#define ORVANE_TOOLS_COMMANDS_H

#include "command_line.h"

// orvane apply: runs INPUT through the plug-in into OUTPUT.
void RunApply(const ApplyOptions& options);

// orvane params: prints the plug-in's parameter table.
void RunParams(const ParamsOptions& options);

#endif
