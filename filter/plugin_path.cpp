/*
 * IPluginPath: the current plug-in path. Setting a path reloads the plug-in
 * for the current frame size and, while the filter is stopped, asks the graph
 * to reconnect the output pin, so the new plug-in sees the connection anew.
 */
#include "filter/plugin_host_filter.h"

#include <cstring>

#include "core/plugin_path_record.h"
#include "kit/transform_pins.h"

static_assert(sizeof(PluginPath::szPath) == orvane::kPluginPathSize, "PluginPath is the core's record");

STDMETHODIMP CPluginHostFilter::GetPluginPath(LPSTR pszPath)
{
    CAutoLock lock(&m_csPluginPath);
    if (!pszPath) return E_POINTER;
    std::memcpy(pszPath, m_szPluginPath.szPath, sizeof m_szPluginPath.szPath);
    return S_OK;
}

STDMETHODIMP CPluginHostFilter::SetPluginPath(PluginPath path)
{
    // Held across the load and the reconnection: every graph lock comes after it.
    CAutoLock lock(&m_csPluginPath);
    // PluginPath's terminator (include/orvane.h), which everything that reads
    // the stored path relies on: the load, GetPluginPath's callers, the profile.
    orvane::StorePluginPath(path.szPath, m_szPluginPath.szPath);

    // Through our own interface, as a host application would; a path whose
    // plug-in does not load stays the current path.
    static_cast<IPluginParams*>(this)->LoadPlugin(m_szPluginPath.szPath);

    // Asked only while the filter is stopped, when its pins can connect, and
    // with the graph locked for the whole reconnection, so a state change or a
    // seek on another thread cannot come between the graph's disconnection of
    // the output and its new connection. The answer is not examined.
    ReconnectPinWhenStopped(m_pOutput);
    return S_OK;
}
