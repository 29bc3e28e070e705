/*
 * The plug-in's parameters, read and set through the filter's IPluginParams:
 * the table `orvane params` prints, the check of --param indexes before the
 * graph is built, and the setting of the values once the plug-in has its
 * instance.
 */
#ifndef ORVANE_TOOLS_ORVANE_PLUGIN_PARAMETERS_H
#define ORVANE_TOOLS_ORVANE_PLUGIN_PARAMETERS_H

#include "command_line.h"

#include <orvane.h>

#include <string>
#include <vector>

struct ParameterInfo {
    DWORD index = 0;
    std::wstring name;         // the 16 bytes up to the first NUL, trailing blanks trimmed
    bool has_default = false;  // false when the plug-in failed the question
    float default_value = 0.0f;
};

// Every parameter of the bound plug-in. ToolError(PluginRefused) when it
// does not give its parameter count.
std::vector<ParameterInfo> ReadParameters(IPluginParams* filter);

// ToolError(BadParameter) for an index the plug-in does not have.
void CheckParameterIndexes(IPluginParams* filter, const std::vector<ParameterSetting>& settings);

// Sets each value on the plug-in's instance; ToolError(BadParameter) when it refuses one.
void SetParameters(IPluginParams* filter, const std::vector<ParameterSetting>& settings);

#endif
