/*
 * CFrameRenderer: the end of the tool's graph, built on the kit. Its input
 * pin takes RGB24 video (FORMAT_VideoInfo) and hands every sample, in order,
 * to an ISampleGrabberCB's SampleCB (when it has one) on a thread of its own,
 * so writing one frame overlaps reading and processing the next; end of
 * stream is answered with EC_COMPLETE (it says it is a renderer through
 * IAMFilterMiscFlags, so the graph waits for that notice) once every sample
 * before it has been handed over. IMediaSeeking and IMediaPosition pass
 * upstream, so the graph finds the duration through it.
 *
 * It stands where the Sample Grabber and a Null Renderer stood: under Wine
 * those two and their memory allocator cost about 200 us a sample in
 * wineserver round trips, whatever the frame size. Its allocator is the
 * kit's, which waits on a condition variable, with a few more buffers than
 * upstream asks for: the samples waiting for the callback hold theirs.
 *
 * Frames are handed over as they arrive, paused or running (the tool runs
 * its graph without a clock, so there is nothing to wait for). Stop and a
 * flush drop the samples not yet handed over; the one in the callback
 * finishes first.
 *
 * Threads and locks: m_csFilter (the filter lock, also the pin's) for
 * connections and state changes; m_csReceive around each Receive and end of
 * stream, on the upstream streaming thread; m_QueueLock, innermost, for the
 * queue the callback thread takes samples from. Stop takes m_csFilter, tells
 * Receive to give up waiting for room, takes m_csReceive, then stops the pin,
 * which joins the callback thread. Nothing under m_csReceive or m_QueueLock
 * takes m_csFilter, and nothing calls out under m_QueueLock.
 */
#ifndef ORVANE_TOOLS_ORVANE_FRAME_RENDERER_H
#define ORVANE_TOOLS_ORVANE_FRAME_RENDERER_H

#include "own_filters.h"

#include "kit/streams.h"

class CFrameRenderer;

class CFrameRendererPin : public CBaseInputPin {
public:
    CFrameRendererPin(CFrameRenderer* pRenderer, CCritSec* pLock, HRESULT* phr);
    ~CFrameRendererPin() override;

    // RGB24 video with a VIDEOINFOHEADER.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // The kit's allocator, made on first request, granting kQueueBuffers at least.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    // kQueueBuffers, for an upstream pin that brings its own allocator.
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // The sample's checks, then into the queue (waiting while it is full).
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    // Receive waits only for the callback thread.
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
    // Queued behind the samples before it; EC_COMPLETE once they are handed over.
    STDMETHODIMP EndOfStream() override;
    // Drops the queue and waits for a callback in progress.
    STDMETHODIMP BeginFlush() override;

    // Start and join the callback thread.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Wakes a Receive waiting for room, which then gives up: the filter stops.
    void StopWaiting();

    // Buffers the allocator grants at least: one in the callback, one
    // waiting, one being filled upstream.
    static constexpr LONG kQueueBuffers = 3;

private:
    static DWORD WINAPI ThreadMain(void* pin);
    void HandOver();
    // Under m_QueueLock: releases every queued sample (outside it).
    void DropQueue();

    // The queue: samples in order; null stands for end of stream. Room for
    // every buffer of our allocator and end of stream, plus one for an
    // upstream that brings samples of its own.
    static constexpr unsigned kQueueSlots = kQueueBuffers + 2;

    CFrameRenderer* const m_pRenderer;
    SRWLOCK m_QueueLock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_cvQueue = CONDITION_VARIABLE_INIT;  // queued, taken, idle or stopping
    IMediaSample* m_Queue[kQueueSlots] = {};
    unsigned m_cQueued = 0;
    unsigned m_iFirst = 0;
    bool m_bBusy = false;      // the callback thread is handing a sample over
    bool m_bExit = false;      // the callback thread ends
    bool m_bStopping = false;  // Receive stops waiting for room
    HANDLE m_hThread = nullptr;
};

class CFrameRenderer : public CBaseFilter, public IAMFilterMiscFlags {
    friend class CFrameRendererPin;

public:
    // A new renderer with one reference; null when memory runs out. See
    // CreateFrameRenderer (own_filters.h) for the callback and pfnArrived.
    static Microsoft::WRL::ComPtr<CFrameRenderer> Create(ISampleGrabberCB* pCallback, void (*pfnArrived)() = nullptr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    STDMETHODIMP Stop() override;

private:
    CFrameRenderer(ISampleGrabberCB* pCallback, void (*pfnArrived)());
    ~CFrameRenderer() override;

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CFrameRendererPin m_Pin;
    ISampleGrabberCB* const m_pCallback;  // counted; null drops every frame
    void (*const m_pfnArrived)();         // or null
    IUnknown* m_pPosition = nullptr;      // the seeking pass-through, made on first request
};

#endif
