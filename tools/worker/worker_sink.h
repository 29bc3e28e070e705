/*
 * CFrameSink: the end of the frame worker's graph, built on the kit's
 * CBaseRenderer. It takes bottom-up RGB24 of the instance's frame size and
 * hands out an allocator whose one buffer is the frames file's output
 * region, so the filter's copy of each processed frame lands where
 * orvane.so reads it; rendering a sample is only noting that it came
 * (SinkArrivals). A sample in a buffer of another allocator (an upstream
 * that insists on its own) is copied into the region.
 *
 * It renders samples as they arrive, paused or running: the worker's graph
 * has no clock, and orvane.so waits for every frame.
 */
#ifndef ORVANE_TOOLS_WORKER_WORKER_SINK_H
#define ORVANE_TOOLS_WORKER_WORKER_SINK_H

#include "tools/worker/worker_filters.h"

#include "kit/streams.h"

class CFrameSink;

class CFrameSinkPin : public CRendererInputPin {
public:
    CFrameSinkPin(CFrameSink* pSink, HRESULT* phr);

    // The allocator over the output region, made on first request.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;

private:
    CFrameSink* const m_pSink;
};

class CFrameSink : public CBaseRenderer {
    friend class CFrameSinkPin;

public:
    static Microsoft::WRL::ComPtr<CFrameSink> Create(const orvane_protocol::FrameLayout& layout, BYTE* output,
                                                     SinkArrivals* arrivals);

    // Bottom-up RGB24 of the frame size, with a VIDEOINFOHEADER.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
    BOOL SchedulesSamples() override { return FALSE; }

protected:
    CRendererInputPin* CreateInputPin(HRESULT* phr) override;

private:
    CFrameSink(const orvane_protocol::FrameLayout& layout, BYTE* output, SinkArrivals* arrivals, HRESULT* phr);

    const orvane_protocol::FrameLayout m_Layout;
    BYTE* const m_pOutput;
    SinkArrivals* const m_pArrivals;
};

#endif
