/*
 * CTransformFilter: a filter with one input and one output pin that turns
 * each input sample into one output sample. A derived filter supplies the
 * type rules (CheckInputType, CheckTransform, GetMediaType), the buffer
 * request (DecideBufferSize) and the work on each sample (Transform); every
 * other hook has a default.
 *
 * Threads and locks: m_csFilter (the filter lock, also the pins' lock)
 * serialises connections and state changes; m_csReceive serialises sample
 * delivery (Receive, EndOfStream) with stopping. Stop takes m_csFilter, stops
 * the input pin, then takes m_csReceive (waiting for a Receive in progress),
 * then stops the output pin. Nothing on the streaming path (Receive,
 * Transform, delivery downstream) may take m_csFilter.
 */
#ifndef ORVANE_KIT_TRANSFORM_FILTER_H
#define ORVANE_KIT_TRANSFORM_FILTER_H

#include <windows.h>
#include <strmif.h>

#include "kit/base_filter.h"
#include "kit/critical_section.h"
#include "kit/media_type.h"

class CBasePin;
class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

public:
    CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    // 2: "XForm In" and "XForm Out", both created on the first request for a pin.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Required: the work on one sample. S_OK delivers pOut, S_FALSE drops it
    // (a skipped frame), a failure drops it and goes back upstream. pOut comes
    // stamped with the input's times, sync point and discontinuity.
    // The default fails with E_UNEXPECTED.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    // Required: S_OK when the input pin may take the type.
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    // Required: S_OK when the output type goes with the input type.
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    // Required: sizes the output allocator's buffers (see CBaseOutputPin).
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
    // Required: the output pin's type at a position, called only while the
    // input pin is connected; S_OK, or anything else to end the list.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

    // Optional: the first Pause with both pins connected, and the Stop after it.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    // Optional: a quality message from downstream. S_FALSE (the default)
    // passes it upstream.
    virtual HRESULT AlterQuality(Quality q);
    // Optional: the type a pin connects with has been recorded.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
    // Optional: a pin is about to connect to pPin; a failure refuses it.
    virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
    // Optional: a pin's connection is being broken (or failed).
    virtual HRESULT BreakConnect(PIN_DIRECTION dir);
    // Optional: a pin's connection is complete; a failure undoes it.
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
    // One accepted input sample: non-media streams pass through, media samples
    // go through Transform. Runs on the streaming thread under m_csReceive.
    virtual HRESULT Receive(IMediaSample* pSample);
    // Stream control, passed downstream by default.
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    // Gets the output sample for pSample and stamps it with pSample's times and flags.
    HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

    BOOL m_bEOSDelivered;    // end of stream sent while the input had no connection
    BOOL m_bSampleSkipped;   // the last sample was dropped by Transform
    BOOL m_bQualityChanged;  // EC_QUALITY_CHANGE sent since the last Pause
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CTransformInputPin* m_pInput;
    CTransformOutputPin* m_pOutput;

private:
    bool PinsExist();
};

#endif
