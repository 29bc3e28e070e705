/*
 * CBasePin: IPin and IQualityControl for a pin of a CBaseFilter, with the
 * connection protocol (Connect, AgreeMediaType, AttemptConnection on the
 * connecting side, ReceiveConnection on the other) and the hooks a derived pin
 * fills in (CheckMediaType, GetMediaType, CheckConnect, CompleteConnect,
 * BreakConnect, SetMediaType, Active, Inactive, Run).
 *
 * A pin has no reference count of its own: AddRef and Release reach the
 * filter, which owns and destroys its pins. Connections and disconnections run
 * under the filter lock (m_pLock).
 */
#ifndef ORVANE_KIT_BASE_PIN_H
#define ORVANE_KIT_BASE_PIN_H

#include <windows.h>
#include <strmif.h>

#include "kit/base_filter.h"
#include "kit/com_object.h"
#include "kit/critical_section.h"
#include "kit/media_type.h"
#include "kit/ref_time.h"

// A CoTaskMemAlloc'd copy of a wide string, for callers that free it with
// CoTaskMemFree. E_POINTER for a null destination, E_OUTOFMEMORY.
STDAPI AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn);

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The filter's count: a pin lives as long as its filter.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    // Connects to pReceivePin with pmt when it names a major and a format
    // type, else with the first type of the other pin's list, then of ours,
    // that matches pmt's fields. VFW_E_NOT_STOPPED unless stopped.
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    // VFW_E_NOT_STOPPED unless stopped; S_FALSE when not connected.
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    // S_OK when CheckMediaType accepts the type, S_FALSE otherwise.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    // Records the segment; derived pins pass it on.
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl: the sink, not counted (it is normally our own filter's
    // or an upstream one's).
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    BOOL IsConnected() const { return m_Connected != nullptr; }
    // The connected pin, without a reference.
    IPin* GetConnected() { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->m_State == State_Stopped; }
    LPWSTR Name() { return m_pName; }
    CMediaType& CurrentMediaType() { return m_mt; }
    PIN_DIRECTION Direction() const { return m_dir; }

    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

    // Off unless set: Connect and ReceiveConnection then work while the
    // filter is active too (Disconnect still waits for the stop; such a pin
    // lets go with DisconnectInternal). Ported pins that take part in dynamic
    // reconnection set it: a decoder or renderer that changes format while
    // the graph runs, a pin that IGraphConfig::Reconnect relinks.
    BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(bool bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }

    // Changes whenever the pin's list of types changes; enumerators compare it.
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    // State changes of the filter, for connected pins only.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Records the connection type.
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // Called before a connection is tried with pPin; refuses a pin of our
    // own direction.
    virtual HRESULT CheckConnect(IPin* pPin);
    // Undoes CheckConnect and CompleteConnect, on disconnection or failure.
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The pin's own type at a position: S_OK, or anything else to end the
    // list. The default has no types (E_UNEXPECTED).
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);

protected:
    virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    virtual HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    virtual HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT DisconnectInternal();

    WCHAR* m_pName;
    IPin* m_Connected;  // counted
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    bool m_bRunTimeError;
    bool m_bCanReconnectWhenActive;
    // Connect tries the other pin's types first unless this is set.
    bool m_bTryMyTypesFirst;
    CBaseFilter* m_pFilter;        // not counted: the filter owns us
    IQualityControl* m_pQSink;     // not counted
    volatile LONG m_TypeVersion;
    CMediaType m_mt;               // the connection type, kept after disconnection
    CRefTime m_tStart;
    CRefTime m_tStop;
    double m_dRate;
};

#endif
