/*
 * CFrameSource: the frame worker's push source, built on the kit's CSource.
 * Its one pin offers one type, bottom-up RGB24 of the instance's frame size
 * (the rows of the frames file), and delivers samples of an allocator of its
 * own whose one buffer is the frames file's input region: the frame
 * orvane.so wrote there is handed on where it lies, read-write, with the
 * region's spare bytes after it (kFrameSlack) in the sample's size. Each
 * FillBuffer waits for the next Frame request (FrameRequests::NextFrame);
 * after each Deliver the request is answered (FrameDone) with whether the
 * sink got the frame. The end of the requests is the end of the stream.
 *
 * A Deliver that fails is answered as such and ends the stream; one that
 * answers S_FALSE (a frame the graph dropped) is answered undelivered and
 * the stream goes on.
 *
 * Threads: the graph's thread connects and changes the state; the streaming
 * thread waits for requests, delivers and answers, taking no lock of the
 * filter.
 */
#ifndef ORVANE_TOOLS_WORKER_WORKER_SOURCE_H
#define ORVANE_TOOLS_WORKER_WORKER_SOURCE_H

#include "tools/worker/worker_filters.h"

#include "kit/streams.h"

class CFrameSource;

class CFrameSourcePin : public CSourceStream {
public:
    CFrameSourcePin(CFrameSource* pSource, HRESULT* phr);

    HRESULT GetMediaType(CMediaType* pMediaType) override;
    // One buffer of a frame and its spare bytes.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // Our allocator over the input region, and nothing else.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    // Delivers, then answers the request.
    HRESULT Deliver(IMediaSample* pSample) override;

private:
    CFrameSource* const m_pSource;
    uint64_t m_Sequence = 0;  // of the frame being delivered
    bool m_bFirst = true;
};

class CFrameSource : public CSource {
    friend class CFrameSourcePin;

public:
    static Microsoft::WRL::ComPtr<CFrameSource> Create(const orvane_protocol::FrameLayout& layout, BYTE* input,
                                                       FrameRequests* requests, SinkArrivals* arrivals);

private:
    CFrameSource(const orvane_protocol::FrameLayout& layout, BYTE* input, FrameRequests* requests,
                 SinkArrivals* arrivals);

    const orvane_protocol::FrameLayout m_Layout;
    BYTE* const m_pInput;
    FrameRequests* const m_pRequests;
    SinkArrivals* const m_pArrivals;
};

#endif
