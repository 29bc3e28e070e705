/*
 * The plug-in of a playing filter, see live_plugin.h.
 */
#include "tools/orvane/graph/live_plugin.h"

#include "tools/host/console.h"
#include "tools/host/paths.h"
#include "tools/host/pe_machine.h"
#include "tools/host/plugin_loading.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include "core/freeframe.h"

#include <algorithm>
#include <cwchar>
#include <memory>

namespace {

// IPluginParams hands the plug-in's answer on as the HRESULT: FF_FAIL on the low 32 bits.
bool Failed(HRESULT answer) { return static_cast<uint32_t>(answer) == FF_FAIL; }

// Ignores case, as Windows file names do, but compares only the text: two spellings of one file,
// such as a short and a long name, count as different files.
bool SameFile(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// Keeps the trailing separator, so a pattern or file name can be appended directly: `C:\fx\a.dll`
// gives `C:\fx\`. A path without a separator gives an empty string, which SwitchToNeighbour takes
// as having no folder.
std::wstring FolderPart(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"" : path.substr(0, separator + 1);
}

// The DLLs of a folder this orvane.exe can load, in name order, as full paths.
std::vector<std::wstring> PluginsIn(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        const std::wstring path = folder + found.cFileName;
        // A DLL of the other bitness cannot be loaded into this process, so it is left out here
        // rather than offered and then refused.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && PeBits(path) == OwnBits()) files.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The search returns names in whatever order the file system keeps, so the sort is what makes
    // next and previous predictable. It ignores case, like SameFile.
    std::sort(files.begin(), files.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    return files;
}

void Say(const std::wstring& line) { Write(OutputStream::Err, L"orvane: " + line + L"\n"); }

}  // namespace

LivePlugin::LivePlugin(IBaseFilter* filter)
{
    filter->QueryInterface(IID_IPluginPath, reinterpret_cast<void**>(m_path.GetAddressOf()));
    filter->QueryInterface(IID_IPluginParams, reinterpret_cast<void**>(m_params.GetAddressOf()));
    filter->QueryInterface(IID_IPluginParamDisplay, reinterpret_cast<void**>(m_display.GetAddressOf()));
    // m_display is left out of this check because ParameterText can do without it.
    if (!m_path || !m_params)
        throw ToolError(ExitCode::FilterUnavailable, L"the Orvane filter has no IPluginPath or IPluginParams");
    m_current = FilterPath();
}

void LivePlugin::Start(const PluginFile& plugin, const std::vector<ParameterSetting>& settings)
{
    // Before anything plays, a plug-in that cannot work ends the run, as in apply.
    PluginProbe probe(plugin);
    // Unlike in Switch, a ToolError from here passes to the caller. The settings are also resolved
    // against the probe's parameter list before the filter is touched, so a bad one leaves the
    // filter as it was.
    probe.RequireRunnable();
    const std::vector<ParameterValue> values = ResolveParameters(settings, probe.Parameters(false));
    const PluginPath path = FilterPluginPath(plugin);
    run_guard::SetActivity(L"loading the plug-in " + plugin.given + L" into the Orvane filter");
    {
        run_guard::PluginCall call(L"FF_INITIALISE or FF_INSTANTIATE (the filter's load)");
        m_path->SetPluginPath(path);
    }
    // The values go to the instance the filter has just made, so this has to follow SetPluginPath.
    SetParameters(m_params.Get(), values);
    ReadPlugin();
}

void LivePlugin::SwitchToNeighbour(int direction)
{
    std::wstring folder = FolderPart(FromAnsi(m_current));
    std::vector<std::wstring> plugins = folder.empty() ? std::vector<std::wstring>() : PluginsIn(folder);
    for (const std::wstring& candidate : PluginFolders()) {
        if (!plugins.empty()) break;
        plugins = PluginsIn(candidate);
    }
    if (plugins.empty()) {
        Say(L"no plug-ins to switch to: " + (folder.empty() ? std::wstring(L"the plug-in folders hold") : folder + L" holds") +
            L" no DLL this orvane.exe loads");
        return;
    }
    const std::wstring current = FromAnsi(m_current);
    const int count = static_cast<int>(plugins.size());
    // Used when the current plug-in is not in the list: forward starts at the first entry,
    // backward at the last.
    int next = direction > 0 ? 0 : count - 1;
    // C++ `%` keeps the sign, hence the added count: with 5 plug-ins, stepping back from index 0
    // gives (-1 % 5 + 5) % 5 = 4. With a single plug-in, the neighbour is the plug-in itself.
    for (int i = 0; i < count; ++i)
        if (SameFile(plugins[i], current)) next = ((i + direction) % count + count) % count;
    Switch(plugins[next]);
}

void LivePlugin::Switch(const std::wstring& path)
{
    PluginFile plugin;
    plugin.given = plugin.path = path;
    PluginPath filter_path;
    try {
        filter_path = FilterPluginPath(plugin);
    } catch (const ToolError& error) {
        Say(error.Message());  // nothing the filter could take: the plug-in stays
        return;
    }
    // The probe holds the library until the filter has it too: it is mapped once.
    std::unique_ptr<PluginProbe> probe;
    // Set once a failed check has been named, so that ReportUnloaded does not print a second line
    // about the same plug-in.
    bool reported = false;
    try {
        probe = std::make_unique<PluginProbe>(plugin);
        probe->RequireRunnable();
        // FF_INITIALISE straight into a library the filter holds would meet its frames.
        if (!SameFile(path, FromAnsi(m_current))) probe->Parameters(false);
    } catch (const ToolError& error) {
        Say(error.Message() + L"; the video goes on unprocessed");
        reported = true;
    }
    run_guard::SetPlugin(plugin.given, plugin.path);
    run_guard::SetActivity(L"switching to the plug-in " + plugin.given);
    {
        run_guard::PluginCall call(L"FF_INITIALISE or FF_INSTANTIATE (the filter's load)");
        m_path->SetPluginPath(filter_path);
    }
    // A new path ends bypass without restoring m_BypassedValues, since they belong to the previous
    // plug-in; the next bypass overwrites them.
    m_bypassed = false;
    ReadPlugin();
    if (!reported) ReportUnloaded();
}

void LivePlugin::ToggleBypass()
{
    if (m_bypassed) {
        run_guard::PluginCall call(L"FF_INITIALISE or FF_INSTANTIATE (the filter's load)");
        // Loading makes a new instance, which knows nothing of the earlier settings, so the saved
        // values are written back by index before ReadPlugin runs.
        m_params->LoadPlugin(m_current.c_str());
        for (DWORD index = 0; index < m_BypassedValues.size(); ++index)
            m_params->SetParameter(index, m_BypassedValues[index]);
        m_bypassed = false;
        ReadPlugin();
        return;
    }
    // With nothing loaded there is nothing to bypass, and the title goes on saying so.
    if (!Loaded()) return;
    // ReadPlugin is not called when bypass starts, so m_name and m_cParameters keep describing the
    // unloaded plug-in and Title can still name it.
    m_BypassedValues.assign(m_cParameters, 0.0f);
    for (DWORD index = 0; index < m_cParameters; ++index) m_params->GetParameter(index, &m_BypassedValues[index]);
    // An empty path loads nothing: the plug-in is torn down, the path the filter shows stays.
    run_guard::PluginCall call(L"FF_DEINSTANTIATE or FF_DEINITIALISE (the filter's unload)");
    m_params->LoadPlugin("");
    m_bypassed = true;
}

void LivePlugin::ChooseParameter(int direction)
{
    if (m_cParameters == 0) return;
    const int count = static_cast<int>(m_cParameters);
    // Wraps at both ends: with 3 parameters, -1 from index 0 gives 2.
    m_chosen = static_cast<DWORD>(((static_cast<int>(m_chosen) + direction) % count + count) % count);
}

void LivePlugin::ChangeParameter(float delta)
{
    // The range check alone would not stop a change during bypass, because m_cParameters keeps its
    // count while no instance exists.
    if (m_bypassed || m_chosen >= m_cParameters) return;
    float value = 0.0f;
    run_guard::PluginCall call(L"FF_GETPARAMETER or FF_SETPARAMETER");
    if (Failed(m_params->GetParameter(m_chosen, &value))) return;
    // The step is added to the value just read from the instance, so changes made elsewhere are
    // kept; 0.95 plus 0.1 ends at 1.0.
    m_params->SetParameter(m_chosen, std::clamp(value + delta, 0.0f, 1.0f));
}

void LivePlugin::ResetParameter()
{
    if (m_bypassed || m_chosen >= m_cParameters) return;
    float value = 0.0f;
    run_guard::PluginCall call(L"FF_GETPARAMETERDEFAULT or FF_SETPARAMETER");
    if (!Failed(m_params->GetParameterDefault(m_chosen, &value))) m_params->SetParameter(m_chosen, value);
}

bool LivePlugin::Refresh()
{
    // Start and Switch update m_current through ReadPlugin, so the tool's own switches are not
    // noticed here as changes. Bypass leaves the path alone and nothing loaded, so it does not
    // count as one either.
    const std::string path = FilterPath();
    // The page applied a path: another one, or the same one again while bypassed.
    if (path == m_current && !(m_bypassed && Loaded())) return false;
    m_bypassed = false;
    const std::wstring wide = FromAnsi(path);
    run_guard::SetPlugin(wide, wide);
    ReadPlugin();
    ReportUnloaded();
    return true;
}

void LivePlugin::ReadPlugin()
{
    m_current = FilterPath();
    m_name.clear();
    m_cParameters = 0;
    if (Loaded()) {
        m_name = FilterPluginName(m_params.Get());
        DWORD count = 0;
        run_guard::PluginCall call(L"FF_GETNUMPARAMETERS");
        if (!Failed(m_params->GetNumParameters(&count))) m_cParameters = count;
    }
    if (m_name.empty()) m_name = FileNamePart(FromAnsi(m_current));
    // The choice survives a switch while its index still exists: index 4 falls back to 0 if the
    // new plug-in has 3 parameters.
    if (m_chosen >= m_cParameters) m_chosen = 0;
}

void LivePlugin::ReportUnloaded() const
{
    if (m_current.empty()) return;
    const std::wstring path = FromAnsi(m_current);
    if (Loaded()) {
        const std::wstring why = WhyNotRunnable(FilterPluginNeeds(m_params.Get()));
        if (!why.empty()) Say(L"the plug-in " + path + L" " + why + L"; the video goes on unprocessed");
        return;
    }
    // Not bound in the filter, so the tool may load it to say why.
    std::wstring why = L"the Orvane filter did not load the plug-in " + path;
    try {
        PluginFile plugin;
        plugin.given = plugin.path = path;
        // Constructing the probe is the whole test: if it throws, its message replaces the general
        // one, otherwise the general one stands.
        PluginProbe probe(plugin);
    } catch (const ToolError& error) {
        why = error.Message();
    }
    Say(why + L"; the video goes on unprocessed");
}

std::string LivePlugin::FilterPath() const
{
    PluginPath path = {};
    m_path->GetPluginPath(path.szPath);
    // The buffer starts zeroed and its last byte is forced to zero, so the conversion to
    // std::string stops inside the array whatever the filter wrote.
    path.szPath[sizeof path.szPath - 1] = '\0';
    return path.szPath;
}

std::wstring LivePlugin::ParameterName(DWORD index) const
{
    char name[16] = {};
    char* buffer = name;
    run_guard::PluginCall call(L"FF_GETPARAMETERNAME");
    if (Failed(m_params->GetParameterName(index, &buffer))) return L"parameter " + std::to_wstring(index);
    // The `::` is needed because this member hides the free function of the same name.
    return ::ParameterName(name, index);
}

std::wstring LivePlugin::ParameterText(DWORD index) const
{
    char display[16];
    std::wstring text;
    {
        // The inner block ends this guard before the one for FF_GETPARAMETER begins. `display` is
        // read only after a successful call, as it is not initialised.
        run_guard::PluginCall call(L"FF_GETPARAMETERDISPLAY");
        if (m_display && SUCCEEDED(m_display->GetParameterDisplay(index, display))) PrintableText16(display, &text);
    }
    if (!text.empty()) return text;
    float value = 0.0f;
    run_guard::PluginCall call(L"FF_GETPARAMETER");
    if (Failed(m_params->GetParameter(index, &value))) return L"?";
    wchar_t number[32];
    std::swprintf(number, 32, L"%.3f", static_cast<double>(value));
    return number;
}

bool LivePlugin::Loaded() const
{
    // Starts as null, so a call that sets nothing counts as not loaded. The filter is asked each
    // time, because the property page can change its plug-in without this class.
    PLUGMAINPROC entry = nullptr;
    m_params->GetPlugMainEntry(&entry);
    return entry != nullptr;
}

std::wstring LivePlugin::Title() const
{
    // Bypass is tested before Loaded, since a bypassed plug-in is also unloaded and would
    // otherwise be shown as "(not loaded)". The parameter is added only outside bypass, as its
    // text comes from the live instance.
    std::wstring title;
    if (m_current.empty())
        title = L"no plug-in";
    else if (m_bypassed)
        title = m_name + L" (bypassed)";
    else if (!Loaded())
        title = m_name + L" (not loaded)";
    else
        title = m_name;
    if (!m_bypassed && m_chosen < m_cParameters)
        title += L" - " + ParameterName(m_chosen) + L" " + ParameterText(m_chosen);
    return title;
}
