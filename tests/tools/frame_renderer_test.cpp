/*
 * The tool's renderer (tools/orvane/filters/frame_renderer.h) in the platform's real
 * graph, fed by the kit's test source: every frame reaches the callback, in
 * order, as it was delivered; the graph hears of the end of the stream only
 * after the last callback has returned, however slow the callbacks are; Stop
 * waits for a callback in progress and none starts after it; its allocator
 * keeps buffers for the frames it holds; the graph finds the duration
 * through it.
 */
#include "com_init.h"
#include "graph_capture.h"
#include "graph_manager.h"
#include "hresult_checks.h"
#include "kit_test_source.h"
#include "test_lock.h"
#include "test_thread.h"

#include "tools/orvane/filters/frame_renderer.h"

#include <gtest/gtest.h>

#include <mutex>

namespace orvane_test {
namespace {

// Hands every sample to a SampleCapture, each after the test lets it
// through: `open` frames at a time, counted as they start and finish.
class GatedCallback : public ISampleGrabberCB {
public:
    explicit GatedCallback(unsigned open) : m_open(open) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) return E_NOINTERFACE;
        *ppv = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    // Lives on the test's stack, longer than the graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double time, IMediaSample* sample) override
    {
        {
            std::unique_lock<TestLock> hold(m_lock);
            ++m_started;
            m_changed.NotifyAll();
            m_changed.Wait(m_lock, kGraphTimeoutMs, [&] { return m_finished < m_open; });
        }
        m_capture->SampleCB(time, sample);
        std::lock_guard<TestLock> hold(m_lock);
        ++m_finished;
        m_changed.NotifyAll();
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    // Lets `more` frames through.
    void Open(unsigned more)
    {
        std::lock_guard<TestLock> hold(m_lock);
        m_open += more;
        m_changed.NotifyAll();
    }
    // Wait until `count` callbacks have started, or finished.
    bool WaitStarted(unsigned count)
    {
        std::unique_lock<TestLock> hold(m_lock);
        return m_changed.Wait(m_lock, kGraphTimeoutMs, [&] { return m_started >= count; });
    }
    bool WaitFinished(unsigned count)
    {
        std::unique_lock<TestLock> hold(m_lock);
        return m_changed.Wait(m_lock, kGraphTimeoutMs, [&] { return m_finished >= count; });
    }
    unsigned Started()
    {
        std::lock_guard<TestLock> hold(m_lock);
        return m_started;
    }
    unsigned Finished()
    {
        std::lock_guard<TestLock> hold(m_lock);
        return m_finished;
    }
    std::vector<CapturedSample> Samples() const { return m_capture->Samples(); }

private:
    ComPtr<SampleCapture> m_capture = SampleCapture::Create();
    TestLock m_lock;
    TestCondition m_changed;
    unsigned m_open;
    unsigned m_started = 0;
    unsigned m_finished = 0;
};

// The kit's test source -> the renderer, connected directly, no clock.
class RendererGraph {
public:
    RendererGraph(const FrameFormat& format, uint32_t frames, GatedCallback* callback)
        : m_format(format), m_source(kit_test::CTestSource::Create(format, frames))
    {
        m_renderer = CFrameRenderer::Create(callback);
    }
    ~RendererGraph() { m_source->Release(); }

    ::testing::AssertionResult Build()
    {
        HRESULT hr = m_com.Result();
        if (SUCCEEDED(hr)) hr = m_graph.Create();
        if (SUCCEEDED(hr)) hr = m_graph.AddFilter(static_cast<IBaseFilter*>(m_source), L"Source");
        if (SUCCEEDED(hr)) hr = m_graph.AddFilter(m_renderer.Get(), L"Renderer");
        if (SUCCEEDED(hr)) hr = m_graph.Connect(static_cast<IBaseFilter*>(m_source), m_renderer.Get());
        if (SUCCEEDED(hr)) hr = m_graph.RemoveClock();
        if (FAILED(hr)) return ::testing::AssertionFailure() << "building the graph failed: " << HexResult(hr);
        return ::testing::AssertionSuccess();
    }

    TestGraph& Graph() { return m_graph; }
    CFrameRenderer* Renderer() { return m_renderer.Get(); }
    kit_test::CTestSource* Source() { return m_source; }

private:
    ComInit m_com;
    FrameFormat m_format;
    TestGraph m_graph;
    kit_test::CTestSource* m_source;
    Microsoft::WRL::ComPtr<CFrameRenderer> m_renderer;
};

// Create hands over the one reference it made: letting go of it frees the renderer.
TEST(FrameRenderer, IsFreedWithItsLastReference)
{
    ComInit com;
    const LONG before = CBaseObject::ObjectsActive();
    EXPECT_TRUE(CFrameRenderer::Create(nullptr));
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(FrameRenderer, HandsEveryFrameOverInOrderAsDelivered)
{
    const FrameFormat format{33, -7};
    GatedCallback callback(1000);
    RendererGraph graph(format, 12, &callback);
    ASSERT_TRUE(graph.Build());
    ASSERT_TRUE(SUCCEEDED(graph.Graph().Run()));
    GraphEvent ending;
    ASSERT_HR(S_OK, graph.Graph().WaitForEnd(kGraphTimeoutMs, &ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    const std::vector<CapturedSample> samples = callback.Samples();
    ASSERT_EQ(12u, samples.size());
    for (uint32_t n = 0; n < samples.size(); ++n) {
        EXPECT_TRUE(IsPatternFrame(format, n, samples[n].bytes)) << "frame " << n;
        EXPECT_HR(S_OK, samples[n].time_result) << "frame " << n;
        EXPECT_EQ(n == 0 ? samples[0].start : samples[n - 1].stop, samples[n].start) << "frame " << n;
    }
}

// With every callback held back, the end of the stream reaches the renderer
// long before its frames are handed over; the graph must hear of it only
// after the last one.
TEST(FrameRenderer, EndsTheStreamOnlyAfterTheLastCallback)
{
    GatedCallback callback(0);
    RendererGraph graph({16, 16}, 6, &callback);
    ASSERT_TRUE(graph.Build());
    ASSERT_TRUE(SUCCEEDED(graph.Graph().Run()));
    callback.Open(5);
    ASSERT_TRUE(callback.WaitFinished(5));
    ASSERT_TRUE(callback.WaitStarted(6));
    // The source has sent its end of stream by now, and the last frame waits.
    ASSERT_TRUE(graph.Source()->WaitUntilDone(kGraphTimeoutMs));
    EXPECT_HR(S_OK, graph.Source()->EndOfStreamResult());
    GraphEvent event;
    while (graph.Graph().NextEvent(0, &event) == S_OK)
        EXPECT_NE(EC_COMPLETE, event.code) << "the end came before the last frame was handed over";
    callback.Open(1);
    GraphEvent ending;
    ASSERT_HR(S_OK, graph.Graph().WaitForEnd(kGraphTimeoutMs, &ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_EQ(6u, callback.Finished());
}

// Stop, called while a callback is held, returns only once it has finished,
// and no callback starts after it.
TEST(FrameRenderer, StopWaitsForTheCallbackInProgressAndStartsNoOther)
{
    GatedCallback callback(0);
    RendererGraph graph({16, 16}, 50, &callback);
    ASSERT_TRUE(graph.Build());
    ASSERT_TRUE(SUCCEEDED(graph.Graph().Run()));
    ASSERT_TRUE(callback.WaitStarted(1));

    TestLock lock;
    bool stopped = false;
    unsigned finished_before_stop_returned = 0;
    TestThread stopper([&] {
        graph.Renderer()->Stop();
        std::lock_guard<TestLock> hold(lock);
        stopped = true;
        finished_before_stop_returned = callback.Finished();
    });
    ASSERT_TRUE(stopper.Started());
    // Give Stop time to reach the callback; if it has not yet, the checks below still hold.
    Sleep(50);
    {
        std::lock_guard<TestLock> hold(lock);
        EXPECT_FALSE(stopped) << "Stop returned while a callback was in progress";
    }
    callback.Open(1000);
    stopper.Join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(1u, finished_before_stop_returned);
    const unsigned started = callback.Started();
    graph.Graph().Stop();
    EXPECT_EQ(started, callback.Started()) << "a callback started after Stop";
    EXPECT_EQ(1u, started);
}

// The renderer holds frames after Receive returns, so its allocator has
// buffers for them beyond the one upstream asks for.
TEST(FrameRenderer, ItsAllocatorKeepsBuffersForTheFramesItHolds)
{
    GatedCallback callback(1000);
    RendererGraph graph({16, 16}, 1, &callback);
    ASSERT_TRUE(graph.Build());
    ComPtr<IPin> input = FindPin(graph.Renderer(), PINDIR_INPUT);
    ComPtr<IMemInputPin> transport;
    ASSERT_HR(S_OK, input->QueryInterface(IID_IMemInputPin, transport.PutVoid()));
    ALLOCATOR_PROPERTIES asked = {};
    ASSERT_HR(S_OK, transport->GetAllocatorRequirements(&asked));
    EXPECT_EQ(CFrameRendererPin::kQueueBuffers, asked.cBuffers);
    ComPtr<IMemAllocator> allocator;
    ASSERT_HR(S_OK, transport->GetAllocator(allocator.Put()));
    ALLOCATOR_PROPERTIES request = {1, 768, 1, 0}, granted = {};
    ASSERT_HR(S_OK, allocator->SetProperties(&request, &granted));
    EXPECT_EQ(CFrameRendererPin::kQueueBuffers, granted.cBuffers);
}

TEST(FrameRenderer, IsARendererThatPassesSeekingUpstream)
{
    GatedCallback callback(1000);
    RendererGraph graph({16, 16}, 4, &callback);
    ASSERT_TRUE(graph.Build());
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_HR(S_OK, graph.Renderer()->QueryInterface(IID_IAMFilterMiscFlags, flags.PutVoid()));
    EXPECT_EQ(static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER), flags->GetMiscFlags());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, graph.Renderer()->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()));
    // The test source does not seek: its answer comes back through the pass-through.
    LONGLONG duration = 0;
    ComPtr<IMediaSeeking> upstream;
    const HRESULT direct = FindPin(graph.Source(), PINDIR_OUTPUT)->QueryInterface(IID_IMediaSeeking, upstream.PutVoid());
    EXPECT_HR(FAILED(direct) ? E_NOTIMPL : upstream->GetDuration(&duration), seeking->GetDuration(&duration));
}

}  // namespace
}  // namespace orvane_test
