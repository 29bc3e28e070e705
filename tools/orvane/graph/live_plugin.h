/*
 * LivePlugin: the plug-in of a playing filter, as `orvane play` changes it:
 * switched through IPluginPath::SetPluginPath while the graph runs (the way
 * the property page's Apply switches it), bypassed, and its parameters
 * chosen and changed through IPluginParams.
 *
 * A switch the tool makes is checked first with the tool's own checks
 * (PluginProbe: the file, its plugMain, the frames and inputs it needs,
 * FF_INITIALISE); a
 * plug-in that fails them is named in one `orvane:` line on stderr, and is
 * handed to the filter all the same, so the video goes on unprocessed and
 * the page shows what was chosen. A switch made in the property page is
 * noticed by Refresh, which reads the filter's path: one that did not load
 * is named the same way.
 *
 * Bypass unloads the plug-in with IPluginParams::LoadPlugin(""), which
 * leaves the path (and so the page) as it is; ending it loads the path
 * again and gives the parameters back their values.
 *
 * The window title says what is on: the plug-in's FreeFrame name, the
 * chosen parameter's name and its display text, as the live instance words
 * its value (IPluginParamDisplay); the 0..1 value where the plug-in gives no
 * text.
 *
 * Main thread only. The filter serialises every call into the plug-in with
 * the frames on the streaming thread.
 */
#ifndef ORVANE_TOOLS_ORVANE_GRAPH_LIVE_PLUGIN_H
#define ORVANE_TOOLS_ORVANE_GRAPH_LIVE_PLUGIN_H

#include "tools/host/plugin_probe.h"

#include <orvane.h>
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>
#include <vector>

class LivePlugin {
public:
    // ToolError(FilterUnavailable) when the filter lacks its interfaces.
    explicit LivePlugin(IBaseFilter* filter);

    // The plug-in --plugin named, checked as apply checks it: ToolError on
    // any failure (nothing is playing yet). Then set with the --param values.
    // The filter's input must be connected (the instance is made for its frames).
    void Start(const PluginFile& plugin, const std::vector<ParameterSetting>& settings);

    // n and p: the next or previous DLL of the current plug-in's folder (or,
    // with none, of the first plug-in folder that holds any), in name order.
    void SwitchToNeighbour(int direction);
    // b: bypass on, or off.
    void ToggleBypass();
    bool Bypassed() const { return m_bypassed; }

    // up/down: the parameter shown; left/right: its value by `delta`,
    // clamped to 0..1; 0: back to its default.
    void ChooseParameter(int direction);
    void ChangeParameter(float delta);
    void ResetParameter();

    // Notices a plug-in the property page switched to; true when the path changed.
    bool Refresh();

    // "Posterize - Levels 8"; the caller adds the state.
    std::wstring Title() const;

private:
    // Hands the path to the filter after the tool's checks, which name on
    // stderr what fails.
    void Switch(const std::wstring& path);
    // Re-reads name and parameters after the filter's plug-in changed.
    void ReadPlugin();
    std::string FilterPath() const;
    std::wstring ParameterName(DWORD index) const;
    // The display text of the parameter's value; the value itself when the
    // plug-in gives no text, or none that is printable.
    std::wstring ParameterText(DWORD index) const;
    bool Loaded() const;
    // Names a plug-in the filter could not load, in one line.
    void ReportUnloaded() const;

    Microsoft::WRL::ComPtr<IPluginPath> m_path;
    Microsoft::WRL::ComPtr<IPluginParams> m_params;
    Microsoft::WRL::ComPtr<IPluginParamDisplay> m_display;  // null for a module without it
    std::string m_current;  // the path the filter was last seen with (ANSI, as it holds it)
    std::wstring m_name;    // FreeFrame name, or the file name
    DWORD m_cParameters = 0;
    DWORD m_chosen = 0;
    bool m_bypassed = false;
    std::vector<float> m_BypassedValues;  // the values to give back when bypass ends
};

#endif
