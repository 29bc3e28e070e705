/*
 * The plug-in's parameters as orvane takes and shows them: a --param
 * setting parsed, the plug-in's 16-byte texts made readable, the settings
 * resolved against the plug-in's table, and the values set on the filter's
 * instance.
 */
#ifndef ORVANE_TOOLS_HOST_PLUGIN_PARAMETERS_H
#define ORVANE_TOOLS_HOST_PLUGIN_PARAMETERS_H

#include <windows.h>

#include <orvane.h>

#include <string>
#include <vector>

// One --param INDEX=VALUE or NAME=VALUE.
struct ParameterSetting {
    std::wstring text;     // as given, for messages
    std::wstring origin;   // where it was given ("--param", "params"), for messages
    bool by_name = false;  // NAME=VALUE: `name` is set, `index` is found later
    std::wstring name;
    DWORD index = 0;
    float value = 0.0f;  // 0..1
};

// One setting as --param takes it, given in `origin` (the option or
// parameter the user wrote it in, which messages name); ToolError(BadParameter)
// when it is malformed or its value lies outside 0..1.
ParameterSetting ParseParameter(const std::wstring& setting, const std::wstring& origin = L"--param");

struct ParameterInfo {
    DWORD index = 0;
    std::wstring name;         // ParameterName of its 16 bytes
    bool has_default = false;  // false when the plug-in failed the question
    float default_value = 0.0f;
    std::wstring display;      // the default's display text; empty when not known
};

// A 16-byte FreeFrame text (a name, a display text) up to its first NUL,
// trailing blanks trimmed, in the ANSI code page. False, leaving *text
// empty, when that is empty or holds a byte that is no printable character
// (a control character, or one of 0x7F..0x9F: what unset memory holds).
bool PrintableText16(const char (&bytes)[16], std::wstring* text);

// A parameter's name as orvane shows and matches it: its printable text, or
// "(unnamed N)" with its index N.
std::wstring ParameterName(const char (&bytes)[16], DWORD index);

// A --param resolved against the plug-in's table.
struct ParameterValue {
    DWORD index = 0;
    float value = 0.0f;
};

// ToolError(BadParameter) for an index or name the plug-in does not have,
// a name two parameters share, or a parameter set twice.
std::vector<ParameterValue> ResolveParameters(const std::vector<ParameterSetting>& settings,
                                              const std::vector<ParameterInfo>& parameters);

// Sets each value on the plug-in's instance; ToolError(BadParameter) when it refuses one.
// `origin` names, in a refusal's message, what the values were given in.
void SetParameters(IPluginParams* filter, const std::vector<ParameterValue>& values,
                   const std::wstring& origin = L"--param");

#endif
