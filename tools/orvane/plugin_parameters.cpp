/*
 * Reading and setting the plug-in's parameters, see plugin_parameters.h.
 */
#include "plugin_parameters.h"

#include "tool_error.h"

#include <cstdint>

namespace {

// Asks the bound plug-in for its parameters and turns its raw answers into table rows or
// ToolErrors. ParameterCount comes first in both ReadParameters and CheckParameterIndexes, because
// its result bounds the indexes that are asked for or accepted. SetParameters does no range check
// of its own, so the indexes have to pass CheckParameterIndexes before it. FF_FAIL arrives in an
// HRESULT as -1, hence the casts to 32 unsigned bits before each comparison.
constexpr uint32_t kFail = 0xFFFFFFFF;   // FF_FAIL
constexpr size_t kNameBytes = 16;        // FreeFrame 1.0 parameter names, not NUL-terminated
constexpr DWORD kMostParameters = 4096;  // beyond this a count is garbage, not a table to list

DWORD ParameterCount(IPluginParams* filter)
{
    DWORD count = 0;
    HRESULT answer = filter->GetNumParameters(&count);
    if (static_cast<uint32_t>(answer) == kFail)
        throw ToolError(ExitCode::PluginRefused, L"the plug-in does not give its parameter count (FF_FAIL)");
    if (count > kMostParameters)
        throw ToolError(ExitCode::PluginRefused, L"the plug-in claims " + std::to_wstring(count) + L" parameters");
    return count;
}

std::wstring ParameterName(IPluginParams* filter, DWORD index)
{
    char bytes[kNameBytes] = {};
    LPSTR buffer = bytes;
    if (static_cast<uint32_t>(filter->GetParameterName(index, &buffer)) == kFail) return L"";
    // A name that fills all 16 bytes has no NUL, so the bound ends the scan. "Blur" padded with 12
    // blanks gives 16 here and 4 after the trim.
    size_t length = 0;
    while (length < kNameBytes && bytes[length] != '\0') ++length;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    std::string text(bytes, length);
    // Without the cast, ANSI letters from 0x80 up would be negative in a signed char and become
    // '?' too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';  // keep the table on one line
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring name(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), name.data(), size);
    return name;
}

}  // namespace

std::vector<ParameterInfo> ReadParameters(IPluginParams* filter)
{
    std::vector<ParameterInfo> parameters;
    DWORD count = ParameterCount(filter);
    for (DWORD index = 0; index < count; ++index) {
        ParameterInfo info;
        info.index = index;
        info.name = ParameterName(filter, index);
        float value = 0.0f;
        info.has_default = static_cast<uint32_t>(filter->GetParameterDefault(index, &value)) != kFail;
        info.default_value = value;
        parameters.push_back(info);
    }
    return parameters;
}

void CheckParameterIndexes(IPluginParams* filter, const std::vector<ParameterSetting>& settings)
{
    // With nothing to set, a plug-in that refuses to give its count causes no error.
    if (settings.empty()) return;
    DWORD count = ParameterCount(filter);
    for (const ParameterSetting& setting : settings)
        if (setting.index >= count)
            throw ToolError(ExitCode::BadParameter,
                            L"--param " + std::to_wstring(setting.index) + L": the plug-in has " +
                                (count == 0   ? std::wstring(L"no parameters")
                                 : count == 1 ? std::wstring(L"only parameter 0")
                                              : L"parameters 0.." + std::to_wstring(count - 1)) +
                                L" (orvane params lists them)");
}

void SetParameters(IPluginParams* filter, const std::vector<ParameterSetting>& settings)
{
    // Stops at the first refusal; the values set before it stay set.
    for (const ParameterSetting& setting : settings)
        if (static_cast<uint32_t>(filter->SetParameter(setting.index, setting.value)) == kFail)
            throw ToolError(ExitCode::BadParameter,
                            L"--param " + std::to_wstring(setting.index) + L": the plug-in refused the value");
}
