/*
 * CFrameRenderer: the end of the tool's graph, built on the kit. Its input
 * pin takes RGB24 video (FORMAT_VideoInfo), hands every sample to an
 * ISampleGrabberCB's SampleCB before answering Receive, and answers end of
 * stream with EC_COMPLETE, as a renderer does (it says it is one through
 * IAMFilterMiscFlags, so the graph waits for that notice). IMediaSeeking and
 * IMediaPosition pass upstream, so the graph finds the duration through it.
 *
 * It stands where the Sample Grabber and a Null Renderer stood: under Wine
 * those two and their memory allocator cost about 200 us a sample in
 * wineserver round trips, whatever the frame size. Its allocator is the
 * kit's, which waits on a condition variable instead.
 *
 * Frames are handed over as they arrive, paused or running (the tool runs
 * its graph without a clock, so there is nothing to wait for).
 *
 * Threads and locks: m_csFilter (the filter lock, also the pin's) for
 * connections and state changes; m_csReceive around each Receive and end of
 * stream, on the streaming thread. Stop takes m_csFilter, then m_csReceive
 * (so a callback in progress finishes before Stop returns, and none starts
 * after it), and only then stops the pin. Nothing under m_csReceive takes
 * m_csFilter.
 */
#ifndef ORVANE_TOOLS_ORVANE_FRAME_RENDERER_H
#define ORVANE_TOOLS_ORVANE_FRAME_RENDERER_H

#include "own_filters.h"

#include "kit/streams.h"

class CFrameRenderer;

class CFrameRendererPin : public CBaseInputPin {
public:
    CFrameRendererPin(CFrameRenderer* pRenderer, CCritSec* pLock, HRESULT* phr);

    // RGB24 video with a VIDEOINFOHEADER.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // The kit's allocator, made on first request.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    // The sample's checks, then the callback; under the receive lock.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    // The callback never blocks on anything of the graph.
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
    // EC_COMPLETE to the graph, after every sample before it has been handed over.
    STDMETHODIMP EndOfStream() override;

private:
    CFrameRenderer* const m_pRenderer;
};

class CFrameRenderer : public CBaseFilter, public IAMFilterMiscFlags {
    friend class CFrameRendererPin;

public:
    // A new renderer with one reference; null when memory runs out.
    static Microsoft::WRL::ComPtr<CFrameRenderer> Create(ISampleGrabberCB* pCallback);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    STDMETHODIMP Stop() override;

private:
    explicit CFrameRenderer(ISampleGrabberCB* pCallback);
    ~CFrameRenderer() override;

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CFrameRendererPin m_Pin;
    ISampleGrabberCB* const m_pCallback;  // counted
    IUnknown* m_pPosition = nullptr;      // the seeking pass-through, made on first request
};

#endif
