/*
 * IPluginParams and IPluginParamDisplay: thin pass-throughs to the hosted
 * plug-in. The binding does the work and keeps the safety rules; these
 * methods turn its 32-bit answers into the HRESULTs a host application sees.
 */
#include "filter/plugin_host_filter.h"

namespace {
// The plug-in's raw 32-bit answer, returned as the method's HRESULT.
HRESULT AsResult(uint32_t answer)
{
    return static_cast<HRESULT>(answer);
}

static_assert(sizeof(PLUGMAINPROC) == sizeof(FF_Main_FuncPtr), "one entry type for host and binding");
static_assert(sizeof(DWORD) == sizeof(uint32_t) && sizeof(DWORD_PTR) == sizeof(FFMixed),
              "interface widths match the plug-in entry's");
}  // namespace

STDMETHODIMP CPluginHostFilter::LoadPlugin(LPCSTR pszPath)
{
    return AsResult(m_Plugin.LoadPlugin(pszPath));
}

STDMETHODIMP CPluginHostFilter::GetNumParameters(DWORD* pdwCount)
{
    if (!pdwCount) return AsResult(m_Plugin.GetNumParameters(nullptr));
    // DWORD and uint32_t are distinct types of one width: copy in and out, so
    // a count the binding leaves alone comes back unchanged.
    uint32_t count = *pdwCount;
    uint32_t answer = m_Plugin.GetNumParameters(&count);
    *pdwCount = count;
    return AsResult(answer);
}

STDMETHODIMP CPluginHostFilter::GetParameterName(DWORD dwIndex, LPSTR* ppszName)
{
    return AsResult(m_Plugin.GetParameterName(dwIndex, ppszName));
}

STDMETHODIMP CPluginHostFilter::GetParameterDefault(DWORD dwIndex, float* pfDefault)
{
    return AsResult(m_Plugin.GetParameterDefault(dwIndex, pfDefault));
}

STDMETHODIMP CPluginHostFilter::GetParameter(DWORD dwIndex, float* pfValue)
{
    return AsResult(m_Plugin.GetParameter(dwIndex, pfValue));
}

STDMETHODIMP CPluginHostFilter::SetParameter(DWORD dwIndex, float fValue)
{
    return AsResult(m_Plugin.SetParameter(dwIndex, fValue));
}

STDMETHODIMP CPluginHostFilter::GetPlugMainEntry(PLUGMAINPROC* ppfnPlugMain)
{
    if (!ppfnPlugMain) return E_POINTER;
    *ppfnPlugMain = reinterpret_cast<PLUGMAINPROC>(m_Plugin.GetPlugMainEntry());
    return S_OK;
}

STDMETHODIMP CPluginHostFilter::CallPlugMain(DWORD dwFunctionCode, DWORD_PTR dwParam, DWORD_PTR dwInstanceId,
                                            DWORD_PTR* pdwResult)
{
    if (!pdwResult) return AsResult(m_Plugin.CallPlugMain(dwFunctionCode, dwParam, dwInstanceId, nullptr));
    FFMixed result = *pdwResult;
    uint32_t answer = m_Plugin.CallPlugMain(dwFunctionCode, dwParam, dwInstanceId, &result);
    *pdwResult = result;
    return AsResult(answer);
}

STDMETHODIMP CPluginHostFilter::GetParameterDisplay(DWORD dwIndex, LPSTR pszDisplay)
{
    return AsResult(m_Plugin.GetParameterDisplay(dwIndex, pszDisplay));
}
