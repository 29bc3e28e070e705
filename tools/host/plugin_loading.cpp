/*
 * The plug-in in the filter, see plugin_loading.h.
 */
#include "tools/host/plugin_loading.h"

#include "tools/host/paths.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include "core/freeframe.h"

#include <cstring>

PluginPath FilterPluginPath(const PluginFile& plugin)
{
    std::string ansi;
    if (!ToAnsi(plugin.path, &ansi))
        throw ToolError(ExitCode::PluginUnusable, L"the path of plug-in " + plugin.given +
                                                      L" cannot be written in the ANSI code page the filter takes");
    if (ansi.size() >= sizeof(PluginPath::szPath))
        throw ToolError(ExitCode::PluginUnusable, L"the path of plug-in " + plugin.given +
                                                      L" is longer than the filter takes (" +
                                                      std::to_wstring(sizeof(PluginPath::szPath) - 1) + L" characters)");
    PluginPath path = {};
    std::memcpy(path.szPath, ansi.c_str(), ansi.size());
    return path;
}

void LoadIntoFilter(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height)
{
    const PluginPath path = FilterPluginPath(plugin);
    run_guard::SetActivity(L"loading the plug-in " + plugin.given + L" into the Orvane filter");
    HRESULT answer;
    {
        run_guard::PluginCall call(L"FF_INITIALISE or FF_INSTANTIATE (the filter's load)");
        answer = filter->LoadPlugin(path.szPath);
    }
    if (answer == E_UNEXPECTED)
        throw ToolError(ExitCode::PluginUnusable, L"the Orvane filter cannot load the plug-in " + plugin.given +
                                                      L" although orvane could (LoadPlugin gave " +
                                                      DescribeResult(answer) + L")");
    if (static_cast<uint32_t>(answer) == FF_FAIL)
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + plugin.given + L" refused to instantiate for " +
                                                     std::to_wstring(width) + L" x " + std::to_wstring(height) +
                                                     L" frames (FF_INSTANTIATE answered 0xFFFFFFFF)");
}

std::wstring FilterPluginName(IPluginParams* filter)
{
    DWORD_PTR info = 0;
    run_guard::PluginCall call(L"FF_GETINFO");
    filter->CallPlugMain(FF_GETINFO, 0, 0, &info);
    return PluginProbe::NameInInfo(info);
}

PluginNeeds FilterPluginNeeds(IPluginParams* filter)
{
    run_guard::PluginCall call(L"FF_GETPLUGINCAPS");
    return NeedsFromCaps([filter](DWORD capability) {
        DWORD_PTR answer = FF_FAIL;
        filter->CallPlugMain(FF_GETPLUGINCAPS, capability, 0, &answer);
        return answer;
    });
}
