// CBasePin: the IPin connection protocol shared by input and output pins.
#include "kit/base_pin.h"

#include <vfwmsgs.h>

#include <cwchar>
#include <new>

#include "kit/enum_media_types.h"

namespace {

// Refusals of a single candidate type; a connection goes on with the next.
bool IsTypeRefusal(HRESULT hr)
{
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED;
}

WCHAR* CopyName(LPCWSTR name)
{
    // A null name stays null and is no failure; the constructor tells it from a failed allocation
    // by looking at pName as well.
    if (!name) return nullptr;
    size_t length = wcslen(name) + 1;
    WCHAR* copy = new (std::nothrow) WCHAR[length];
    if (copy) wmemcpy(copy, name, length);
    return copy;
}

}  // namespace

STDAPI AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn)
{
    if (!ppszReturn) return E_POINTER;
    *ppszReturn = nullptr;
    // A null source gives an allocated empty string, so QueryId on an unnamed pin still succeeds
    // and the caller has something to free.
    if (!psz) psz = L"";
    size_t bytes = (wcslen(psz) + 1) * sizeof(WCHAR);
    *ppszReturn = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*ppszReturn) return E_OUTOFMEMORY;
    memcpy(*ppszReturn, psz, bytes);
    return S_OK;
}

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(CopyName(pName)),
      m_Connected(nullptr),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_pFilter(pFilter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0)
{
    // Written only on failure, so an error already stored in *phr by another constructor survives.
    if (pName && !m_pName && phr) *phr = E_OUTOFMEMORY;
}

CBasePin::~CBasePin()
{
    // A filter is destroyed only when nothing holds it, and a graph
    // disconnects its filters before releasing them; a pin still connected
    // here lets go of its peer all the same.
    if (m_Connected) m_Connected->Release();
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    // This may drop the filter's last reference and destroy this pin with it, so nothing may touch
    // the pin afterwards.
    return m_pFilter->Release();
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin) return E_POINTER;
    // Held through the whole negotiation, including the calls into the other pin and the derived
    // hooks.
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    return AgreeMediaType(pReceivePin, AsMediaType(pmt));
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // A complete type is tried alone.
    if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 gives true (their list) and pass 1 false (ours);
        // with it true, the two passes swap.
        const bool theirs = (pass == 0) != m_bTryMyTypesFirst;
        IEnumMediaTypes* pEnum = nullptr;
        HRESULT hr = theirs ? pReceivePin->EnumMediaTypes(&pEnum) : EnumMediaTypes(&pEnum);
        // A pin that cannot enumerate only loses its own pass; the other list is still tried.
        if (FAILED(hr) || !pEnum) continue;
        hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) return S_OK;
        // A reason more telling than "no type fitted" is reported instead.
        if (!IsTypeRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
    }
    return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    if (FAILED(pEnum->Reset())) return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT hrFailure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* candidate = nullptr;
        ULONG fetched = 0;
        if (pEnum->Next(1, &candidate, &fetched) != S_OK || fetched != 1 || !candidate) {
            DeleteMediaType(candidate);
            // The list is exhausted: report the first telling failure, or the general code when
            // each candidate was merely filtered out or refused.
            return SUCCEEDED(hrFailure) ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
        }
        CMediaTypeHolder hold(candidate);
        // Filtering before the attempt spares both pins a full connect and undo for a type the
        // caller has ruled out.
        if (pmt && !AsMediaType(candidate)->MatchesPartial(pmt)) continue;
        HRESULT hr = AttemptConnection(pReceivePin, AsMediaType(candidate));
        if (SUCCEEDED(hr)) return hr;
        // Any failure moves on to the next candidate, but only the first one that is no plain
        // refusal is remembered. Answers of E_FAIL, VFW_E_NO_TRANSPORT and E_OUTOFMEMORY, in that
        // order, end as VFW_E_NO_TRANSPORT.
        if (SUCCEEDED(hrFailure) && !IsTypeRefusal(hr)) hrFailure = hr;
    }
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // Called even though CheckConnect failed, since an override may have acquired something
        // before failing. BreakConnect overrides must therefore cope with having nothing to undo.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr != S_OK) {
        BreakConnect();
        // S_FALSE from CheckMediaType is a refusal but also a success code; returned as it is, it
        // would make the callers' SUCCEEDED tests report a connection that was never made.
        return SUCCEEDED(hr) || IsTypeRefusal(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    // The link is set before SetMediaType and ReceiveConnection, so overrides and a peer that
    // calls back already find this pin connected.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            // Runs only once the peer has accepted, because an output pin negotiates its allocator
            // here with a pin that must already be connected.
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr)) return hr;
            // The peer has recorded the link by now and must be told to drop it. When
            // ReceiveConnection itself fails, the peer is expected to have undone its own side.
            pReceivePin->Disconnect();
        }
    }
    m_Connected->Release();
    m_Connected = nullptr;
    // m_Connected is already null here, whereas DisconnectInternal calls BreakConnect with the
    // link still set; an override must not depend on either. m_mt keeps the type of the failed
    // attempt.
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

    // The accepting side runs the same hooks in the same order as AttemptConnection, but does not
    // call ReceiveConnection or Disconnect on the connector, which cleans up after itself when
    // this returns a failure.
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(AsMediaType(pmt));
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) || IsTypeRefusal(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(AsMediaType(pmt));
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected) return S_FALSE;
    // Runs first, while the peer is still referenced; if it fails, the pin stays connected.
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    // Only this end is released. The other pin keeps its reference until its own Disconnect is
    // called.
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

// ConnectedTo and ConnectionMediaType take no lock: other filters ask them
// from streaming threads (a renderer looking upstream), which must never wait
// for the filter lock. The link and its type change only while stopped.
STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin) return E_POINTER;
    // Read once, so the pointer tested, returned and counted is the same one.
    IPin* peer = m_Connected;
    *pPin = peer;
    if (!peer) return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    if (!m_Connected) {
        *pmt = CMediaType();  // an empty type that owns nothing
        return VFW_E_NOT_CONNECTED;
    }
    // A deep copy: the caller owns the format block and has to free it.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo) return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller receives this reference and must release pFilter.
    if (m_pFilter) m_pFilter->AddRef();
    pInfo->achName[0] = L'\0';
    if (m_pName) {
        // wcsncpy adds no terminator when the name fills the space, hence the explicit one below.
        // With MAX_PIN_NAME at 128, a 200-character name arrives as its first 127 characters.
        wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    }
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir) return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    // The name doubles as the id, so pins of one filter need different names to be told apart by
    // it.
    return AMGetWideString(m_pName, Id);
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    // Error codes become S_FALSE too, so callers must compare with S_OK instead of using
    // SUCCEEDED. No lock is taken, so CheckMediaType can run while data is streaming.
    return CheckMediaType(AsMediaType(pmt)) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CEnumMediaTypes* pEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!pEnum) return E_OUTOFMEMORY;
    // This query takes the reference that the caller receives.
    return pEnum->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    // By the IPin convention, E_NOTIMPL means that every input pin connects to every output pin.
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // No lock: segments arrive on streaming threads, which never take the
    // filter lock.
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    // Not counted, so whoever sets a sink must clear it with a null one before the sink goes away.
    m_pQSink = piqc;
    return S_OK;
}

LONG CBasePin::GetMediaTypeVersion()
{
    return m_TypeVersion;
}

void CBasePin::IncrementTypeVersion()
{
    // Interlocked, so that increments from several threads are not lost.
    InterlockedIncrement(&m_TypeVersion);
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    // An override that skips this leaves ConnectionMediaType reporting the previous type. A failed
    // copy fails the connection attempt.
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    // Ends the enumeration at position 0, so a pin without an override connects only through the
    // other pin's list or a complete type given to Connect.
    return E_UNEXPECTED;
}
