// CPosPassThru: seeking and position calls passed to the pin upstream.
#include "kit/position_passthru.h"

#include <new>

// Forwards the seeking and position calls to the pin connected to m_pPin, looked up afresh per
// call, so a reconnection needs no notice here. PassSeeking and PassPosition name the interface
// wanted; PassThrough borrows it from GetPeer for one call and returns the peer's answer as it is.
// IDispatch is answered here: a type info for IMediaPosition, loaded on first use and cached,
// turns names and numbers into calls on this object, which then go upstream like direct ones.
CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin), m_pTypeInfo(nullptr)
{
    // Without a pin the object still exists; the error reaches a caller that passes phr, and
    // GetPeer turns later calls away.
    if (!pPin && phr) *phr = E_POINTER;
}

CPosPassThru::~CPosPassThru()
{
    if (m_pTypeInfo) m_pTypeInfo->Release();
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeer(REFIID iid, void** ppv)
{
    *ppv = nullptr;
    if (!m_pPin) return E_NOTIMPL;
    IPin* peer = nullptr;
    // An unconnected pin is an ordinary case and gives E_NOTIMPL, the same as a peer lacking the
    // interface, so callers cannot tell these apart.
    if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer) return E_NOTIMPL;
    // The interface carries its own reference, so the pin's can go at once.
    HRESULT hr = peer->QueryInterface(iid, ppv);
    peer->Release();
    // The peer's own error code is replaced; a success that delivers no pointer counts as failure
    // too.
    if (FAILED(hr) || !*ppv) {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

template <class Interface, class Call>
HRESULT CPosPassThru::PassThrough(REFIID iid, Call call)
{
    Interface* peer = nullptr;
    HRESULT hr = GetPeer(iid, reinterpret_cast<void**>(&peer));
    if (FAILED(hr)) return hr;
    // Success codes such as S_FALSE must reach the caller too, so the result is kept across the
    // Release, not tested.
    hr = call(peer);
    peer->Release();
    return hr;
}

template <class Call>
HRESULT CPosPassThru::PassSeeking(Call call)
{
    // Interface and IID are paired here and must agree: GetPeer fills an untyped pointer that
    // PassThrough uses as Interface.
    return PassThrough<IMediaSeeking>(IID_IMediaSeeking, call);
}

template <class Call>
HRESULT CPosPassThru::PassPosition(Call call)
{
    return PassThrough<IMediaPosition>(IID_IMediaPosition, call);
}

// IMediaSeeking

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* pCapabilities)
{
    // The lambda captures by reference, which holds because PassThrough runs it before returning.
    // Arguments are handed on unchecked, so judging them is up to the peer.
    return PassSeeking([&](IMediaSeeking* p) { return p->GetCapabilities(pCapabilities); });
}

STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* pCapabilities)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->CheckCapabilities(pCapabilities); });
}

STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* pFormat)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->IsFormatSupported(pFormat); });
}

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* pFormat)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->QueryPreferredFormat(pFormat); });
}

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* pFormat)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetTimeFormat(pFormat); });
}

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* pFormat)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->IsUsingTimeFormat(pFormat); });
}

STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* pFormat)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->SetTimeFormat(pFormat); });
}

STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* pDuration)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetDuration(pDuration); });
}

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* pStop)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetStopPosition(pStop); });
}

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetCurrentPosition(pCurrent); });
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat)
{
    return PassSeeking([&](IMediaSeeking* p) {
        return p->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
    });
}

STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                        DWORD dwStopFlags)
{
    // Both pointers go through as given, so whatever the peer writes lands in the caller's
    // variables.
    return PassSeeking([&](IMediaSeeking* p) {
        return p->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
    });
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetPositions(pCurrent, pStop); });
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetAvailable(pEarliest, pLatest); });
}

STDMETHODIMP CPosPassThru::SetRate(double dRate)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->SetRate(dRate); });
}

STDMETHODIMP CPosPassThru::GetRate(double* pdRate)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetRate(pdRate); });
}

STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll)
{
    return PassSeeking([&](IMediaSeeking* p) { return p->GetPreroll(pllPreroll); });
}

// IDispatch

HRESULT CPosPassThru::GetPositionTypeInfo(ITypeInfo** ppTInfo)
{
    *ppTInfo = nullptr;
    // m_pTypeInfo goes from null to its final value once and stays until the destructor. A failed
    // load stores nothing, so the next call tries again.
    if (!m_pTypeInfo) {
        ITypeLib* library = nullptr;
        HRESULT hr = LoadRegTypeLib(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT, &library);
        if (FAILED(hr)) return hr;
        ITypeInfo* info = nullptr;
        hr = library->GetTypeInfoOfGuid(IID_IMediaPosition, &info);
        library->Release();
        if (FAILED(hr)) return hr;
        // Two threads may load it at once: the first one stored wins.
        if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_pTypeInfo), info, nullptr)) {
            // A non-null result is the pointer already stored by another thread; ours was not
            // stored and is surplus.
            info->Release();
        }
    }
    *ppTInfo = m_pTypeInfo;
    (*ppTInfo)->AddRef();
    return S_OK;
}

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo)
{
    // There is one type info, that of IMediaPosition, which is why GetTypeInfo takes index 0 only.
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
}

STDMETHODIMP CPosPassThru::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo)
{
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return GetPositionTypeInfo(ppTInfo);
}

STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                         DISPID* rgDispId)
{
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = GetPositionTypeInfo(&info);
    if (FAILED(hr)) return hr;
    // Names are resolved from the type library alone, so this works without a connected peer.
    hr = info->GetIDsOfNames(rgszNames, cNames, rgDispId);
    info->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = GetPositionTypeInfo(&info);
    if (FAILED(hr)) return hr;
    // The type info calls this object's own IMediaPosition methods: reading Duration by name lands
    // in get_Duration and from there upstream. Without a connected peer the E_NOTIMPL arises
    // inside that call.
    hr = info->Invoke(static_cast<IMediaPosition*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                      pExcepInfo, puArgErr);
    info->Release();
    return hr;
}

// IMediaPosition

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength)
{
    // Times here are REFTIME, seconds in a double. They go to the peer's IMediaPosition
    // unconverted, not by way of IMediaSeeking, so a peer offering only IMediaSeeking gives
    // E_NOTIMPL for this half.
    return PassPosition([&](IMediaPosition* p) { return p->get_Duration(plength); });
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime)
{
    return PassPosition([&](IMediaPosition* p) { return p->put_CurrentPosition(llTime); });
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime)
{
    return PassPosition([&](IMediaPosition* p) { return p->get_CurrentPosition(pllTime); });
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime)
{
    return PassPosition([&](IMediaPosition* p) { return p->get_StopTime(pllTime); });
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime)
{
    return PassPosition([&](IMediaPosition* p) { return p->put_StopTime(llTime); });
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime)
{
    return PassPosition([&](IMediaPosition* p) { return p->get_PrerollTime(pllTime); });
}

STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME llTime)
{
    return PassPosition([&](IMediaPosition* p) { return p->put_PrerollTime(llTime); });
}

STDMETHODIMP CPosPassThru::put_Rate(double dRate)
{
    // Independent of SetRate above: the peer decides whether its two interfaces share one rate.
    return PassPosition([&](IMediaPosition* p) { return p->put_Rate(dRate); });
}

STDMETHODIMP CPosPassThru::get_Rate(double* pdRate)
{
    return PassPosition([&](IMediaPosition* p) { return p->get_Rate(pdRate); });
}

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward)
{
    return PassPosition([&](IMediaPosition* p) { return p->CanSeekForward(pCanSeekForward); });
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward)
{
    return PassPosition([&](IMediaPosition* p) { return p->CanSeekBackward(pCanSeekBackward); });
}

STDAPI CreatePosPassThru(LPUNKNOWN pAgg, IPin* pPin, IUnknown** ppPassThru)
{
    if (!ppPassThru) return E_POINTER;
    *ppPassThru = nullptr;
    HRESULT hr = S_OK;
    CPosPassThru* passThru = new (std::nothrow) CPosPassThru(TEXT("position pass-through"), pAgg, &hr, pPin);
    if (!passThru) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        // No reference has been counted yet, so the object is deleted outright; a null pPin is the
        // case that leads here.
        delete passThru;
        return hr;
    }
    // The non-delegating IUnknown has the layout of an IUnknown.
    *ppPassThru = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(passThru));
    // Counts on the object itself. Under aggregation the delegating AddRef would count on pAgg,
    // while the caller holds, and later releases, this inner IUnknown.
    passThru->NonDelegatingAddRef();
    return S_OK;
}
