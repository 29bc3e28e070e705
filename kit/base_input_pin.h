/*
 * CBaseInputPin: an input pin with IMemInputPin. It hands out the allocator
 * the upstream pin notified (or a new memory allocator), reads the properties
 * of every sample it receives, refuses samples while stopped, flushing or
 * after a run-time error, and checks a type change a sample announces.
 *
 * Receive runs on the upstream filter's streaming thread and takes no lock;
 * a derived pin serialises it (CTransformInputPin holds the receive lock).
 */
#ifndef ORVANE_KIT_BASE_INPUT_PIN_H
#define ORVANE_KIT_BASE_INPUT_PIN_H

#include <windows.h>
#include <strmif.h>

#include "kit/base_pin.h"
#include "kit/media_type.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // E_NOTIMPL: no requirements of our own.
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Checks the sample: S_OK when it may be processed, S_FALSE while
    // flushing, VFW_E_WRONG_STATE while stopped, VFW_E_RUNTIME_ERROR after a
    // run-time error, VFW_E_INVALIDMEDIATYPE for a refused type change.
    // Its properties are then in SampleProps().
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    // Receive for each sample, stopping at the first answer other than S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    // S_FALSE only when every connected output pin of the filter says its
    // downstream Receive never blocks.
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IQualityControl: quality messages travel upstream, never into an input pin.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

    HRESULT Inactive() override;
    HRESULT BreakConnect() override;

    // S_OK when a sample may be processed now; the reasons Receive refuses one.
    virtual HRESULT CheckStreaming();
    // Sends a quality message upstream: to the sink set, else to the
    // connected pin's IQualityControl. VFW_E_NOT_FOUND when neither exists.
    HRESULT PassNotify(Quality& q);

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }
    // The properties of the sample being received.
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator;  // counted
    BOOL m_bReadOnly;
    volatile BOOL m_bFlushing;
    AM_SAMPLE2_PROPERTIES m_SampleProps;

private:
    HRESULT ReadSampleProperties(IMediaSample* pSample);

    // The type a sample without IMediaSample2 announced, owned until the next sample.
    CMediaTypeHolder m_SampleType;
};

#endif
