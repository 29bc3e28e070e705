/*
 * CPluginHostFilter: the Orvane filter. A transform filter with one RGB24
 * input and one RGB24 output that hands every frame to the FreeFrame 1.0
 * plug-in it hosts, then copies the processed frame downstream.
 *
 * Interfaces: those of CTransformFilter (IBaseFilter with IMediaFilter and
 * IPersist, IAMovieSetup), IPluginPath (the plug-in path, remembered in the
 * user's profile), ISpecifyPropertyPages (the path page), IPluginParams (the
 * plug-in's parameters and entry), IPluginParamDisplay (the parameters'
 * display texts).
 *
 * Locks, outermost first: m_csPluginPath (GetPluginPath, SetPluginPath, held
 * across the reload and the reconnection request), the graph's own lock (held
 * by the reconnection request, and by the graph's state changes and seeks),
 * the kit's m_csFilter and m_csReceive, and innermost the binding's plug-in
 * lock (taken also by CompleteConnect and GetMediaType, which re-instantiate
 * the plug-in for the connected frame size). The streaming path (Transform)
 * takes only the plug-in lock, never m_csFilter.
 */
#ifndef ORVANE_FILTER_PLUGIN_HOST_FILTER_H
#define ORVANE_FILTER_PLUGIN_HOST_FILTER_H

#include <windows.h>
#include <ocidl.h>

#include "core/plugin_binding.h"
#include "orvane.h"
#include "kit/critical_section.h"
#include "kit/transform_filter.h"

class CPluginHostFilter : public CTransformFilter,
                          public IPluginPath,
                          public ISpecifyPropertyPages,
                          public IPluginParams,
                          public IPluginParamDisplay {
public:
    // The class factory's creation function: a new filter with a reference
    // count of 0, or null with E_OUTOFMEMORY through phr.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    CPluginHostFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CPluginHostFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPluginPath
    STDMETHODIMP GetPluginPath(LPSTR pszPath) override;
    STDMETHODIMP SetPluginPath(PluginPath path) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    // IPluginParams
    STDMETHODIMP LoadPlugin(LPCSTR pszPath) override;
    STDMETHODIMP GetNumParameters(DWORD* pdwCount) override;
    STDMETHODIMP GetParameterName(DWORD dwIndex, LPSTR* ppszName) override;
    STDMETHODIMP GetParameterDefault(DWORD dwIndex, float* pfDefault) override;
    STDMETHODIMP GetParameter(DWORD dwIndex, float* pfValue) override;
    STDMETHODIMP SetParameter(DWORD dwIndex, float fValue) override;
    STDMETHODIMP GetPlugMainEntry(PLUGMAINPROC* ppfnPlugMain) override;
    STDMETHODIMP CallPlugMain(DWORD dwFunctionCode, DWORD_PTR dwParam, DWORD_PTR dwInstanceId,
                              DWORD_PTR* pdwResult) override;

    // IPluginParamDisplay
    STDMETHODIMP GetParameterDisplay(DWORD dwIndex, LPSTR pszDisplay) override;

    // Media types and buffers.
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
    // Once the input is connected its frame size is known: the bound plug-in
    // is instantiated for it there and then.
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;

    // Each frame: the plug-in processes it (in the input buffer when it may be
    // written and its rows need no packing, else into the output buffer), and
    // CopySample copies the rest of the input sample out.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    // Copies a sample's bytes and properties into another sample; the first
    // cbInPlace bytes of pDest already hold the frame and are not copied.
    static HRESULT CopySample(IMediaSample* pSource, IMediaSample* pDest, size_t cbInPlace = 0);

private:
    bool InputConnected() const;
    // The input pin's type while it is connected, else null.
    const CMediaType* ConnectedInputType() const;

    CCritSec m_csPluginPath;
    PluginPath m_szPluginPath;
    // The plug-in state (m_hPluginModule, m_pfnPlugMain, m_dwInstanceId,
    // m_VideoInfo) and the plug-in lock that guards it.
    orvane::PluginBinding m_Plugin;
};

#endif
