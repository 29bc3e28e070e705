/*
 * IPluginPath: the current plug-in path. Setting a path reloads the plug-in
 * for the current frame size and asks the graph to reconnect the output pin,
 * so the new plug-in sees the connection anew.
 */
#include "filter/plugin_host_filter.h"

#include <cstring>

#include "kit/transform_pins.h"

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
    std::memcpy(m_szPluginPath.szPath, path.szPath, sizeof m_szPluginPath.szPath);
    // PluginPath's terminator (include/orvane.h), which everything that reads
    // the stored path relies on: the load, GetPluginPath's callers, the profile.
    m_szPluginPath.szPath[sizeof m_szPluginPath.szPath - 1] = '\0';

    // Through our own interface, as a host application would; a path whose
    // plug-in does not load stays the current path.
    static_cast<IPluginParams*>(this)->LoadPlugin(m_szPluginPath.szPath);

    // The output's type is copied under the filter lock, so a connection made
    // on another thread meanwhile cannot free it under us; the lock is let go
    // before the graph is asked, which takes it again.
    CMediaType type;
    {
        CAutoLock lockFilter(&m_csFilter);
        if (m_pOutput && m_pOutput->CurrentMediaType().pbFormat) type = m_pOutput->CurrentMediaType();
    }
    if (type.pbFormat) ReconnectPin(m_pOutput, &type);
    return S_OK;
}
