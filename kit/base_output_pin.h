/*
 * CBaseOutputPin: an output pin that delivers to a downstream IMemInputPin.
 * On connection it decides the allocator (DecideAllocator: the downstream
 * pin's first, then a memory allocator of our own, both sized by the derived
 * pin's DecideBufferSize); it commits the allocator when the filter leaves
 * Stopped and decommits it when the filter stops. Deliver and the Deliver*
 * stream calls pass samples and stream control downstream.
 */
#ifndef ORVANE_KIT_BASE_OUTPUT_PIN_H
#define ORVANE_KIT_BASE_OUTPUT_PIN_H

#include <windows.h>
#include <strmif.h>

#include "kit/base_pin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseOutputPin() override;

    // Sizes the buffers of pAlloc (SetProperties) from the request, which the
    // downstream pin's requirements have filled in.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    // Picks and sizes the allocator for a connection to pPin and tells pPin
    // about it; the result is stored through ppAlloc with one reference.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
    // Our own allocator, a new memory allocator.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    // A sample from the allocator (GetBuffer).
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    // The downstream pin's Receive.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Needs IMemInputPin on the other pin.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Stream control arrives at input pins only: E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IQualityControl: a derived pin decides what a quality message changes.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

protected:
    IMemAllocator* m_pAllocator;  // counted; the allocator in use
    IMemInputPin* m_pInputPin;    // counted; the downstream pin's transport
};

#endif
