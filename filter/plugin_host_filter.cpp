/*
 * CPluginHostFilter's identity: creation, construction and destruction (with
 * the remembered plug-in path), the interfaces it answers, and its page list.
 */
#include "filter/plugin_host_filter.h"

#include <new>

#include "filter/profile_setting.h"
#include "kit/transform_pins.h"

CUnknown* WINAPI CPluginHostFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CUnknown* filter = new (std::nothrow) CPluginHostFilter(nullptr, pUnk, phr);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

// phr is the class factory's creation signature; nothing here can fail, so it
// is left as the caller set it.
CPluginHostFilter::CPluginHostFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/)
    : CTransformFilter(pName, pUnk, CLSID_PluginHostFilter)
{
    // The remembered path is only held: no plug-in is loaded until a path is set.
    ReadRememberedPluginPath(&m_szPluginPath);
}

CPluginHostFilter::~CPluginHostFilter()
{
    // The plug-in goes first, before anything else of the filter is torn down.
    m_Plugin.UnloadPlugin();
    WriteRememberedPluginPath(m_szPluginPath);
}

STDMETHODIMP CPluginHostFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IPluginPath)) return GetInterface(static_cast<IPluginPath*>(this), ppv);
    if (IsEqualIID(riid, IID_IPluginParams)) return GetInterface(static_cast<IPluginParams*>(this), ppv);
    if (IsEqualIID(riid, IID_IPluginParamDisplay))
        return GetInterface(static_cast<IPluginParamDisplay*>(this), ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CPluginHostFilter::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    pPages->cElems = 1;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_PluginPathPage;
    return S_OK;
}

bool CPluginHostFilter::InputConnected() const
{
    return m_pInput && m_pInput->IsConnected();
}

const CMediaType* CPluginHostFilter::ConnectedInputType() const
{
    return InputConnected() ? &m_pInput->CurrentMediaType() : nullptr;
}
