/*
 * The two pins of a CTransformFilter. Each hands its hooks to the filter
 * (CheckInputType / CheckTransform, GetMediaType, DecideBufferSize,
 * SetMediaType, CheckConnect, CompleteConnect, BreakConnect) and adds the
 * rules that tie the pins together: the output pin offers and accepts types
 * only while the input pin is connected, and answers IMediaSeeking and
 * IMediaPosition by passing each call to the pin upstream of the input.
 */
#ifndef ORVANE_KIT_TRANSFORM_PINS_H
#define ORVANE_KIT_TRANSFORM_PINS_H

#include <windows.h>
#include <strmif.h>

#include "kit/base_input_pin.h"
#include "kit/base_output_pin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
    friend class CTransformFilter;

public:
    CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

    // "In", the identifier FindPin matches.
    STDMETHODIMP QueryId(LPWSTR* Id) override;

    // CheckInputType, then CheckTransform against the output type when the
    // output pin is connected.
    HRESULT CheckMediaType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    // VFW_E_NOT_CONNECTED while the output pin is unconnected, else as CBaseInputPin.
    HRESULT CheckStreaming() override;

    // Under the receive lock: the sample's checks, then the filter's Receive.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

protected:
    CTransformFilter* const m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
    friend class CTransformFilter;

public:
    CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
    ~CTransformOutputPin() override;

    // Adds IMediaSeeking and IMediaPosition, passed upstream.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // "Out", the identifier FindPin matches.
    STDMETHODIMP QueryId(LPWSTR* Id) override;

    // E_INVALIDARG while the input pin is unconnected, else CheckTransform.
    HRESULT CheckMediaType(const CMediaType* mtOut) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // E_UNEXPECTED while the input pin is unconnected.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    // No types while the input pin is unconnected, else the filter's GetMediaType.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    // The filter's AlterQuality, and upstream when it leaves the message alone.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

protected:
    CTransformFilter* const m_pTransformFilter;
    // The pass-through's non-delegating IUnknown, made on first request.
    IUnknown* volatile m_pPosition;
};

#endif
