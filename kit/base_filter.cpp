// CBaseFilter: filter state, clock, graph membership, pins and registration.
#include "kit/base_filter.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cwchar>
#include <new>

#include "kit/base_pin.h"
#include "kit/enum_pins.h"

// Moves a filter and its connected pins through the stopped, paused and running states, and links
// the filter to its graph. Pause, Run and Stop walk the pins under m_pLock and call Active, Run or
// Inactive on the connected ones; Run from a stopped filter goes through Pause first, so that lock
// must be re-entrant. JoinFilterGraph sets the graph and event sink that NotifyEvent and the two
// reconnection methods depend on. Registration stands apart and uses only GetSetupData and the
// system's filter mapper.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1)
{
}

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

CBaseFilter::~CBaseFilter()
{
    // Only the name and the clock are owned here. The graph and sink pointers carry no reference,
    // so releasing them would unbalance the graph's count.
    CoTaskMemFree(m_pName);
    if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one interface pointer
    // serves all three.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist)) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream)
{
    CAutoLock lock(m_pLock);
    if (!m_pClock) return VFW_E_NO_CLOCK;
    HRESULT hr = m_pClock->GetTime(&rtStream.m_time);
    if (FAILED(hr)) return hr;
    // Times are in 100 ns units: a clock at 50,000,000 with a start time of 30,000,000 gives
    // 20,000,000, two seconds into the stream.
    rtStream -= m_tStart;
    return S_OK;
}

LONG CBaseFilter::GetPinVersion()
{
    return m_PinVersion;
}

void CBaseFilter::IncrementPinVersion()
{
    // Interlocked because GetPinVersion reads the value without a lock, and two simultaneous
    // increments must not merge into one.
    InterlockedIncrement(&m_PinVersion);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID) return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        // Every pin is stopped even when one of them fails; the first failure is reported.
        for (int i = 0, count = GetPinCount(); i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    // Set even after a pin has failed, so the error is only reported and a second Stop calls no
    // pin.
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Only a stopped filter activates its pins. Coming from running they are active already, and
    // just the state changes.
    if (m_State == State_Stopped) {
        for (int i = 0, count = GetPinCount(); i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Active();
            // Returns before m_State changes, so a refused Pause still reads as stopped.
            if (FAILED(hr)) return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before any pin is called, so a pin that asks for StreamTime already gets the new
    // start. A Run on a running filter changes this value and nothing in the pins.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // From stopped, each connected pin sees Active and then Run; from paused, only Run. Being
        // virtual, a derived filter's own Pause takes part too.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0, count = GetPinCount(); i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Run(tStart);
            if (FAILED(hr)) return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The timeout is unused: the answer is the present m_State, with no waiting and no intermediate
// result.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State) return E_POINTER;
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new clock is counted before the old one is released, so setting the same clock again
    // cannot drop its last reference. Null removes the clock, after which StreamTime answers
    // VFW_E_NO_CLOCK.
    if (pClock) pClock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    // Counted under the lock, so SetSyncSource cannot release the clock between the copy and this
    // call. The caller releases it.
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    // The nothrow form turns a failed allocation into E_OUTOFMEMORY instead of an exception
    // leaving a COM method.
    CEnumPins* pEnum = new (std::nothrow) CEnumPins(this, nullptr);
    if (!pEnum) return E_OUTOFMEMORY;
    return pEnum->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!Id) return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int i = 0, count = GetPinCount(); i < count; ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin) continue;
        LPWSTR pinId = nullptr;
        if (FAILED(pin->QueryId(&pinId))) continue;
        const bool match = wcscmp(pinId, Id) == 0;
        // Freed before the match is acted on, so neither the return nor the next turn leaks the
        // string.
        CoTaskMemFree(pinId);
        if (match) {
            *ppPin = pin;
            (*ppPin)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo) return E_POINTER;
    CAutoLock lock(m_pLock);
    pInfo->achName[0] = L'\0';
    if (m_pName) {
        // wcsncpy adds no NUL when it fills its limit, hence the explicit one after it.
        // MAX_FILTER_NAME is 128, so a 200-character name comes back as its first 127 characters.
        wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
    }
    pInfo->pGraph = m_pGraph;
    // The caller owns this reference and must release pGraph when it is not null.
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // A null pGraph means leaving the graph: both links are cleared, and events and reconnections
    // are refused from then on.
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph) {
        // Kept without a reference: the graph holds us and outlives the link.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
            m_pSink = sink;
            sink->Release();
        }
    }
    CoTaskMemFree(m_pName);
    // Nulled at once, so a join without a name leaves no freed pointer for QueryFilterInfo or the
    // destructor.
    m_pName = nullptr;
    if (pName) {
        HRESULT hr = AMGetWideString(pName, &m_pName);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

BOOL CBaseFilter::IsActive()
{
    return m_State == State_Paused || m_State == State_Running;
}

BOOL CBaseFilter::IsStopped()
{
    return m_State == State_Stopped;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    // Read once, so the null test and the call below use the same pointer although no lock is
    // held.
    IMediaEventSink* sink = m_pSink;
    if (!sink) return E_NOTIMPL;
    // The graph counts completions per renderer: EC_COMPLETE names its sender.
    if (EventCode == EC_COMPLETE) EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt)
{
    IFilterGraph* graph = m_pGraph;
    if (!graph) return E_NOINTERFACE;
    IFilterGraph2* graph2 = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2))) && graph2) {
        HRESULT hr = graph2->ReconnectEx(pPin, pmt);
        graph2->Release();
        return hr;
    }
    // IFilterGraph::Reconnect takes no type, so pmt has no effect on this path.
    return graph->Reconnect(pPin);
}

namespace {

// Runs `body` as IGraphConfig::Reconfigure's callback, with the graph's lock
// held. Lives on its caller's stack for the one call.
template <class Body>
class CGraphLockedCall final : public IGraphConfigCallback {
public:
    explicit CGraphLockedCall(Body& body) : m_body(body) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IGraphConfigCallback)) {
            *ppv = static_cast<IGraphConfigCallback*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Not counted: the object outlives the Reconfigure call that uses it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reconfigure(PVOID, DWORD) override
    {
        // Tells a graph that ran the body from one that refused the request; Result means
        // something only once this is true.
        m_bCalled = true;
        m_hrResult = m_body();
        return m_hrResult;
    }

    bool Called() const { return m_bCalled; }
    HRESULT Result() const { return m_hrResult; }

private:
    Body& m_body;
    bool m_bCalled = false;
    HRESULT m_hrResult = E_UNEXPECTED;
};

}  // namespace

HRESULT CBaseFilter::ReconnectPinWhenStopped(CBasePin* pPin)
{
    IFilterGraph* graph = m_pGraph;
    if (!pPin || !graph) return S_FALSE;

    // Under the graph's lock (when it has one for us), so the state read here
    // holds until the graph has made the link again.
    auto reconnect = [this, pPin]() -> HRESULT {
        CMediaType type;
        {
            // The filter lock ends with this block, before ReconnectPin. The graph may take its
            // own lock in there, and holding ours would reverse the order that state changes use.
            CAutoLock lock(m_pLock);
            // On a paused filter, for example, this answers S_FALSE and the graph is never asked
            // to reconnect.
            if (m_State != State_Stopped || !pPin->IsConnected()) return S_FALSE;
            // A copy: the graph's reconnection replaces the pin's own.
            HRESULT hr = type.Set(pPin->CurrentMediaType());
            if (FAILED(hr)) return hr;
        }
        return ReconnectPin(pPin, &type);
    };

    IGraphConfig* config = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IGraphConfig, reinterpret_cast<void**>(&config))) && config) {
        CGraphLockedCall<decltype(reconnect)> call(reconnect);
        // Reconfigure's own answer is ignored. If the body ran, its result is final, even S_FALSE
        // or a failure, and is not tried again; if it never ran, control falls through to the
        // unlocked attempt.
        config->Reconfigure(&call, nullptr, 0, nullptr);
        config->Release();
        if (call.Called()) return call.Result();
    }
    // A graph that cannot be locked for us: the state is checked all the same.
    return reconnect();
}

STDMETHODIMP CBaseFilter::Register()
{
    return SetupRegistration(TRUE);
}

STDMETHODIMP CBaseFilter::Unregister()
{
    return SetupRegistration(FALSE);
}

HRESULT CBaseFilter::SetupRegistration(BOOL bRegister)
{
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup) return S_FALSE;

    // Registration may run on a thread that has not entered COM yet.
    const HRESULT hrInit = CoInitialize(nullptr);
    HRESULT hr;
    IFilterMapper2* mapper2 = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          reinterpret_cast<void**>(&mapper2));
    if (SUCCEEDED(hr)) {
        // The older mapper is tried only when this one cannot be created; a failed registration
        // here is returned as it is.
        hr = AMovieSetupRegisterFilter2(setup, mapper2, bRegister);
        mapper2->Release();
    } else {
        IFilterMapper* mapper = nullptr;
        hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void**>(&mapper));
        if (SUCCEEDED(hr)) {
            hr = AMovieSetupRegisterFilter(setup, mapper, bRegister);
            mapper->Release();
        }
    }
    // Balances CoInitialize only where it succeeded. S_FALSE, for a thread already initialised,
    // counts as success and needs the matching call; RPC_E_CHANGED_MODE is a failure and must not
    // get one.
    if (SUCCEEDED(hrInit)) CoUninitialize();
    return hr;
}
