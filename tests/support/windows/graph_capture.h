/*
 * Capturing what reaches the end of a graph: a Sample Grabber (accepting RGB24
 * video only) whose SampleCB records every sample it passes, followed by a
 * Null Renderer.
 *
 *   CaptureSink sink;
 *   ASSERT_HR(S_OK, sink.Attach(graph, last_filter));   // last_filter -> Grabber -> Null Renderer
 *   ... run the graph ...
 *   std::vector<CapturedSample> samples = sink.Samples();
 *   EXPECT_TRUE(IsPatternFrame(format, 0, samples[0].bytes));
 *
 * Each sample is recorded on the streaming thread that delivered it; Samples()
 * may be called from any thread at any time and returns a copy.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_CAPTURE_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_CAPTURE_H

#include "captured_sample.h"
#include "com_ptr.h"
#include "graph_manager.h"
#include "test_lock.h"

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <mutex>
#include <vector>

namespace orvane_test {

// The ISampleGrabberCB that records samples. A COM object: make it with
// Create, hand it to ISampleGrabber::SetCallback (which keeps a reference).
class SampleCapture : public ISampleGrabberCB {
public:
    static ComPtr<SampleCapture> Create();

    // A copy of every sample recorded so far, in arrival order.
    std::vector<CapturedSample> Samples() const;
    size_t Count() const;
    void Clear();

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Records a CapturedSample of each sample.
    STDMETHODIMP SampleCB(double sample_time, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sample_time, BYTE* buffer, long length) override;  // not used: E_NOTIMPL

private:
    SampleCapture() = default;
    virtual ~SampleCapture() = default;

    volatile LONG m_references = 1;
    mutable orvane_test::TestLock m_mutex;  // m_samples is filled on the streaming thread
    std::vector<CapturedSample> m_samples;
};

// The end of a graph: Sample Grabber (media type RGB24 video, any format
// block) -> Null Renderer, recording every sample through SampleCapture.
class CaptureSink {
public:
    // Adds both filters to graph and connects, in stream order, `upstream`'s
    // first free output pin (or the given pin) to the grabber, then the grabber
    // to the renderer. A failure leaves the filters in the graph.
    HRESULT Attach(TestGraph& graph, IBaseFilter* upstream);
    HRESULT Attach(TestGraph& graph, IPin* upstream_output);

    IBaseFilter* Grabber() const { return m_grabber.Get(); }
    IBaseFilter* Renderer() const { return m_renderer.Get(); }
    ISampleGrabber* GrabberControl() const { return m_control.Get(); }

    std::vector<CapturedSample> Samples() const;
    size_t Count() const;
    void Clear();

    // The type the grabber's input connected with (GetConnectedMediaType).
    HRESULT ConnectedType(CMediaType* type) const;

private:
    HRESULT AddFilters(TestGraph& graph);

    ComPtr<IBaseFilter> m_grabber;
    ComPtr<IBaseFilter> m_renderer;
    ComPtr<ISampleGrabber> m_control;
    ComPtr<SampleCapture> m_capture;
};

}  // namespace orvane_test

#endif
