/*
 * CFrameRenderer: the end of the tool's graph, built on the kit's
 * CBaseRenderer. It takes RGB24 video (FORMAT_VideoInfo) and hands every
 * sample, in order, to an ISampleGrabberCB's SampleCB (when it has one) on a
 * thread of its own, so writing one frame overlaps reading and processing
 * the next; its end of stream (EC_COMPLETE, CBaseRenderer's) comes once
 * every sample before it has been handed over. It is a renderer to the
 * graph (IAMFilterMiscFlags) and passes IMediaSeeking and IMediaPosition
 * upstream, so the graph waits for it and finds the duration through it.
 *
 * Why a renderer of its own: under Wine a platform renderer with the
 * platform's memory allocator costs about 200 us a sample in wineserver
 * round trips, whatever the frame size. Its allocator is the kit's, which waits on
 * a condition variable, with a few more buffers than upstream asks for: the
 * samples waiting for the callback hold theirs.
 *
 * Frames are handed over as they arrive, paused or running (the tool runs
 * its graph without a clock, so there is nothing to wait for). Stop and a
 * flush drop the samples not yet handed over; the one in the callback
 * finishes first.
 *
 * Threads and locks: the kit's filter lock for connections and state
 * changes, its renderer lock around each sample (see base_renderer.h);
 * m_QueueLock, innermost, for the queue the callback thread takes samples
 * from. Stop tells a sample waiting for room to give up before the kit
 * waits for it; nothing calls out under m_QueueLock.
 */
#ifndef ORVANE_TOOLS_ORVANE_FILTERS_FRAME_RENDERER_H
#define ORVANE_TOOLS_ORVANE_FILTERS_FRAME_RENDERER_H

#include "tools/orvane/filters/own_filters.h"

#include "kit/streams.h"

class CFrameRenderer;

class CFrameRendererPin : public CRendererInputPin {
public:
    CFrameRendererPin(CFrameRenderer* pRenderer, HRESULT* phr);

    // The kit's allocator, made on first request, granting kQueueBuffers at least.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    // kQueueBuffers, for an upstream pin that brings its own allocator.
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Receive waits only for the callback thread.
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    // Buffers the allocator grants at least: one in the callback, one
    // waiting, one being filled upstream.
    static constexpr LONG kQueueBuffers = 3;
};

class CFrameRenderer : public CBaseRenderer {
public:
    // A new renderer with one reference; null when memory runs out. See
    // CreateFrameRenderer (own_filters.h) for the callback and pfnArrived.
    static Microsoft::WRL::ComPtr<CFrameRenderer> Create(ISampleGrabberCB* pCallback, void (*pfnArrived)() = nullptr);

    STDMETHODIMP Stop() override;

    // RGB24 video with a VIDEOINFOHEADER.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Into the queue, waiting while it is full.
    HRESULT DoRenderSample(IMediaSample* pSample) override;
    BOOL SchedulesSamples() override { return FALSE; }
    // Queued behind the samples before it; the kit's end of stream once they are handed over.
    HRESULT EndOfStream() override;
    // Drops the queue and waits for a callback in progress.
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    // Start and join the callback thread.
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    CRendererInputPin* CreateInputPin(HRESULT* phr) override;

private:
    CFrameRenderer(ISampleGrabberCB* pCallback, void (*pfnArrived)(), HRESULT* phr);
    ~CFrameRenderer() override;

    static DWORD WINAPI ThreadMain(void* renderer);
    void HandOver();
    // Under m_QueueLock: waits for room; false when the sample must not be
    // queued (stopping, flushing).
    bool WaitForRoomLocked();
    // Under m_QueueLock: releases every queued sample (outside it).
    void DropQueue();

    // The queue: samples in order; null stands for end of stream. Room for
    // every buffer of our allocator and end of stream, plus one for an
    // upstream that brings samples of its own.
    static constexpr unsigned kQueueSlots = CFrameRendererPin::kQueueBuffers + 2;

    ISampleGrabberCB* const m_pCallback;  // counted; null drops every frame
    void (*const m_pfnArrived)();         // or null
    SRWLOCK m_QueueLock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_cvQueue = CONDITION_VARIABLE_INIT;  // queued, taken, idle or stopping
    IMediaSample* m_Queue[kQueueSlots] = {};
    unsigned m_cQueued = 0;
    unsigned m_iFirst = 0;
    bool m_bBusy = false;      // the callback thread is handing a sample over
    bool m_bExit = false;      // the callback thread ends
    bool m_bStopping = false;  // a sample waiting for room gives up
    bool m_bFlushing = false;  // samples are dropped
    HANDLE m_hThread = nullptr;
};

#endif
