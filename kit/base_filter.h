/*
 * CBaseFilter: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup
 * for a filter whose pins are CBasePin objects. It keeps the state, the clock,
 * the graph the filter has joined and its event sink, and moves every
 * connected pin through Active/Run/Inactive as the state changes.
 *
 * Locking: every method that changes or reads the state takes the filter lock
 * handed to the constructor (the same lock object as the pins'). NotifyEvent
 * takes no lock, so streaming threads may call it. ReconnectPinWhenStopped
 * takes the graph's lock first, then the filter lock, as the graph's own
 * state changes do.
 */
#ifndef ORVANE_KIT_BASE_FILTER_H
#define ORVANE_KIT_BASE_FILTER_H

#include <windows.h>
#include <strmif.h>

#include "kit/com_object.h"
#include "kit/critical_section.h"
#include "kit/ref_time.h"
#include "kit/setup_data.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
    friend class CBasePin;

public:
    // pLock is the filter lock, owned by the derived filter (it may not be
    // constructed yet: only its address is kept).
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    // The same, for filters written for the base classes that hand their
    // creation function's phr on (sources and renderers built straight on
    // CBaseFilter do); phr is never written.
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN

    // IBaseFilter, IMediaFilter and IPersist give the same pointer; IAMovieSetup.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Stream time: the clock's time less the start time of the last Run.
    // VFW_E_NO_CLOCK without a clock.
    virtual HRESULT StreamTime(CRefTime& rtStream);
    // Changes whenever the set of pins changes; enumerators compare it.
    virtual LONG GetPinVersion();
    virtual int GetPinCount() = 0;
    // The pin at a position, or null; no reference is added.
    virtual CBasePin* GetPin(int n) = 0;
    // The filter's registration data; null (the default) registers nothing.
    virtual LPAMOVIESETUP_FILTER GetSetupData() { return nullptr; }

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    // Finds the pin whose QueryId equals Id.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // Keeps the graph and its event sink without a reference: the graph owns us.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: through IFilterMapper2 (or IFilterMapper); S_FALSE when
    // GetSetupData is null.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // Paused or running. Ported filters that act on their own state ask it:
    // a source's streaming thread delivers while its filter is active.
    BOOL IsActive();
    BOOL IsStopped();
    // The graph joined, without a reference; null outside a graph. For ported
    // filters that ask their graph for more than reconnection: its event sink,
    // IGraphBuilder to render a pin they add, IGraphConfig for dynamic changes.
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    // Sends an event to the graph's sink (EC_COMPLETE names this filter);
    // E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    // Asks the graph to reconnect a pin: IFilterGraph2::ReconnectEx with pmt
    // when the graph has it, else IFilterGraph::Reconnect. E_NOINTERFACE
    // outside a graph.
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);
    // Asks the graph to reconnect one of our pins with the type it is
    // connected with, through ReconnectPin, but only while the filter is
    // stopped and with the graph locked against state changes and seeks
    // (IGraphConfig::Reconfigure, when the graph has it). A graph reconnects
    // by breaking the link and making it again; a Pause, Run or seek on
    // another thread in between would find the pins free, and the new link
    // would then be refused, leaving both pins unconnected in a graph that
    // runs. S_FALSE when nothing was asked (no pin, no connection, not
    // stopped), else ReconnectPin's answer. Call it holding neither the
    // filter lock nor any lock that a state change takes: the graph's lock
    // comes first.
    HRESULT ReconnectPinWhenStopped(CBasePin* pPin);
    void IncrementPinVersion();

protected:
    FILTER_STATE m_State;
    IReferenceClock* m_pClock;  // counted
    CRefTime m_tStart;          // start time of the last Run
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName;              // name given by the graph, CoTaskMemAlloc'd
    IFilterGraph* m_pGraph;      // not counted
    IMediaEventSink* m_pSink;    // not counted
    volatile LONG m_PinVersion;

private:
    HRESULT SetupRegistration(BOOL bRegister);
};

#endif
