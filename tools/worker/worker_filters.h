/*
 * The frame worker's own filters, as the worker's wide code sees them: COM
 * interfaces and plain C++ only, nothing of the kit (the kit and the filters
 * built on it use narrow-character names, the worker wide ones, so the two
 * meet only here).
 *
 *   frame source --(bottom-up RGB24, buffers in the frames file's input region)-->
 *   the Orvane filter --(the one copy, into the output region)--> frame sink
 *
 * The source (worker_source.h) delivers one frame for each Frame request and
 * answers it once the sample has come back from downstream; the sink
 * (worker_sink.h) takes the filter's output in buffers of the output region,
 * so what it renders is already where orvane.so reads it.
 */
#ifndef ORVANE_TOOLS_WORKER_WORKER_FILTERS_H
#define ORVANE_TOOLS_WORKER_WORKER_FILTERS_H

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <cstdint>

#include "protocol/frame_protocol.h"

// What the source asks of the worker, on its streaming thread.
class FrameRequests {
public:
    virtual ~FrameRequests() = default;
    // Waits for the next Frame request, acting on the requests before it;
    // false at the end of the requests (the instance is done).
    virtual bool NextFrame(uint64_t* sequence, int64_t* time) = 0;
    // The frame has been through the graph: Deliver's answer, and whether
    // the sink got the processed frame.
    virtual void FrameDone(uint64_t sequence, HRESULT delivery, bool delivered) = 0;
};

// Whether the sink rendered a sample since the last Take, shared by the
// sink and the source (both on the streaming thread).
class SinkArrivals {
public:
    void Arrived() { m_arrived = true; }
    bool Take()
    {
        const bool arrived = m_arrived;
        m_arrived = false;
        return arrived;
    }

private:
    bool m_arrived = false;
};

// The source for frames of `layout` in `input` (the frames file's input
// region, slack included, which outlives the source). Null when memory runs out.
Microsoft::WRL::ComPtr<IBaseFilter> CreateFrameSource(const orvane_protocol::FrameLayout& layout, BYTE* input,
                                                      FrameRequests* requests, SinkArrivals* arrivals);

// The sink writing into `output` (the output region, which outlives the sink).
Microsoft::WRL::ComPtr<IBaseFilter> CreateFrameSink(const orvane_protocol::FrameLayout& layout, BYTE* output,
                                                    SinkArrivals* arrivals);

#endif
