// The renderer base class: a paused renderer holds its first sample and its
// pause completes then (or at the end of the stream); a running one renders
// each sample at its time on the graph's clock; one that does not schedule
// renders as samples come; a stop or a flush releases a sample waiting for
// its time; samples after the end of stream are refused; a renderer with
// nothing connected completes at once. (The end-of-stream events in Wine's
// graph are the capture renderer's test, tests/support/kit.)
#include <mutex>
#include <vector>

#include "case_name.h"
#include "graph_manager.h"
#include "kit_test_env.h"
#include "kit_test_source.h"
#include "kit_video_types.h"
#include "sample_allocator.h"
#include "test_lock.h"
#include "test_thread.h"

namespace kit_test {
namespace {

using orvane_test::GraphEvent;

const CLSID CLSID_RecordingRenderer = {0x6e1f2a52, 0x9c55, 0x4c1b, {0x8f, 0x0e, 0x3a, 0x0d, 0x5b, 0x7c, 0x9e, 0x11}};
constexpr REFERENCE_TIME kClockTolerance = 10000;  // 1 ms: the clock's reading after its advise fired

// What DoRenderSample saw of one sample.
struct Rendered {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME streamTime = 0;  // the clock's time less the run's start, when there is a clock
    FILTER_STATE state = State_Stopped;
};

class CRecordingRenderer : public CBaseRenderer {
public:
    static CRecordingRenderer* Create(BOOL schedules)
    {
        CRecordingRenderer* renderer = new CRecordingRenderer(schedules);
        renderer->NonDelegatingAddRef();
        return renderer;
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        Rendered rendered;
        REFERENCE_TIME stop = 0;
        sample->GetTime(&rendered.start, &stop);
        REFERENCE_TIME now = 0;
        // The clock read directly: StreamTime takes the filter lock, which a stop may hold.
        if (m_pClock && SUCCEEDED(m_pClock->GetTime(&now))) rendered.streamTime = now - m_tStart;
        rendered.state = m_State;
        {
            std::lock_guard<orvane_test::TestLock> hold(m_lock);
            m_rendered.push_back(rendered);
        }
        SetEvent(m_hRendered);
        return S_OK;
    }
    void OnReceiveFirstSample(IMediaSample*) override { InterlockedIncrement(&m_cFirstSamples); }
    BOOL SchedulesSamples() override { return m_bSchedules; }

    std::vector<Rendered> RenderedSamples()
    {
        std::lock_guard<orvane_test::TestLock> hold(m_lock);
        return m_rendered;
    }
    IMemInputPin* Input() { return static_cast<CRendererInputPin*>(GetPin(0)); }

    volatile LONG m_cFirstSamples = 0;
    HANDLE m_hRendered = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // set at each render

private:
    explicit CRecordingRenderer(BOOL schedules)
        : CBaseRenderer(CLSID_RecordingRenderer, TEXT("recording renderer"), nullptr, nullptr), m_bSchedules(schedules)
    {
    }
    ~CRecordingRenderer() override { CloseHandle(m_hRendered); }

    const BOOL m_bSchedules;
    orvane_test::TestLock m_lock;
    std::vector<Rendered> m_rendered;
};

// A clock that stands still at 0 and says when it is asked for an advise.
class CStillClock : public IReferenceClock {
public:
    HANDLE m_hAdvised = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~CStillClock() { CloseHandle(m_hAdvised); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IReferenceClock)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override
    {
        *pTime = 0;
        return S_OK;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR* cookie) override
    {
        *cookie = 1;
        SetEvent(m_hAdvised);
        return S_OK;
    }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return S_OK; }
};

// The kit's test source into a recording renderer, in Wine's graph with the
// system's clock.
struct ClockedChain {
    ClockedChain(BOOL schedules, uint32_t frames)
        : sourceRef(Hold(CTestSource::Create({16, 16}, frames))),
          rendererRef(Hold(CRecordingRenderer::Create(schedules))),
          source(static_cast<CTestSource*>(sourceRef.Get())),
          renderer(static_cast<CRecordingRenderer*>(rendererRef.Get()))
    {
    }

    HRESULT Build()
    {
        HRESULT hr = graph.Create();
        if (SUCCEEDED(hr)) hr = graph.AddFilter(sourceRef.Get(), L"Source");
        if (SUCCEEDED(hr)) hr = graph.AddFilter(rendererRef.Get(), L"Renderer");
        if (SUCCEEDED(hr)) hr = graph.Connect(sourceRef.Get(), rendererRef.Get());
        ComPtr<IFilterGraph> filterGraph;
        if (SUCCEEDED(hr)) hr = ComPtr<IUnknown>(graph.Builder()).As(IID_IFilterGraph, &filterGraph);
        if (SUCCEEDED(hr)) hr = filterGraph->SetDefaultSyncSource();
        return hr;
    }

    ComPtr<IBaseFilter> sourceRef, rendererRef;
    CTestSource* const source;
    CRecordingRenderer* const renderer;
    orvane_test::TestGraph graph;
};

class BaseRenderer : public KitTest {};

TEST_F(BaseRenderer, HoldsTheFirstSampleWhilePausedAndRendersEachAtItsTime)
{
    ClockedChain chain(TRUE, 3);
    ASSERT_HR(S_OK, chain.Build());
    ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
    OAFilterState state;
    ASSERT_HR(S_OK, chain.graph.GetState(orvane_test::kGraphTimeoutMs, &state)) << "the pause completes";
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(1, chain.renderer->m_cFirstSamples);
    EXPECT_TRUE(chain.renderer->RenderedSamples().empty()) << "the first sample is held, not rendered";

    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    GraphEvent ending;
    ASSERT_HR(S_OK, chain.graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
    ASSERT_HR(S_OK, chain.graph.Stop());
    EXPECT_EQ(EC_COMPLETE, ending.code);
    const std::vector<Rendered> rendered = chain.renderer->RenderedSamples();
    ASSERT_EQ(3u, rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) {
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kFrameTime, rendered[i].start) << i;
        EXPECT_GE(rendered[i].streamTime + kClockTolerance, rendered[i].start) << i << ": rendered before its time";
        EXPECT_EQ(State_Running, rendered[i].state) << i;
    }
}

TEST_F(BaseRenderer, ThatDoesNotScheduleRendersSamplesAsTheyCome)
{
    ClockedChain chain(FALSE, 3);
    ASSERT_HR(S_OK, chain.Build());
    ASSERT_HR(S_OK, chain.renderer->Pause()) << "nothing to wait for";
    ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
    ASSERT_TRUE(chain.source->WaitUntilDone(orvane_test::kGraphTimeoutMs)) << "the stream ends while paused";
    const std::vector<Rendered> rendered = chain.renderer->RenderedSamples();
    ASSERT_EQ(3u, rendered.size());
    for (const Rendered& r : rendered) EXPECT_EQ(State_Paused, r.state);
    EXPECT_EQ(0, chain.renderer->m_cFirstSamples);
    ASSERT_HR(S_OK, chain.graph.Stop());
}

struct ReleaseCase {
    const char* name;
    HRESULT (*release)(CRecordingRenderer* renderer);
    HRESULT received;  // what the waiting Receive answers
};

void PrintTo(const ReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class BaseRendererRelease : public BaseRenderer, public ::testing::WithParamInterface<ReleaseCase> {};

// A running renderer waits for a sample's time on a clock that stands still;
// only the stop or the flush can end the wait, and nothing is rendered.
TEST_P(BaseRendererRelease, EndsTheWaitForASamplesTime)
{
    const ReleaseCase& c = GetParam();
    CStillClock clock;
    ComPtr<IBaseFilter> ref = Hold(CRecordingRenderer::Create(TRUE));
    CRecordingRenderer* renderer = static_cast<CRecordingRenderer*>(ref.Get());
    ASSERT_HR(S_OK, renderer->SetSyncSource(&clock));
    ASSERT_HR(S_OK, renderer->Run(0));
    orvane_test::SampleAllocator samples;
    ASSERT_HR(S_OK, samples.Open(1, 16));
    orvane_test::SamplePtr sample = samples.GetSample();
    REFERENCE_TIME start = 3600LL * 10000000, stop = start + 1;
    sample->SetTime(&start, &stop);
    HRESULT received = E_UNEXPECTED;
    {
        orvane_test::TestThread streaming([&] { received = renderer->Input()->Receive(sample.Get()); });
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(clock.m_hAdvised, orvane_test::kGraphTimeoutMs));
        EXPECT_HR(S_OK, c.release(renderer)) << c.name;
    }
    EXPECT_HR(c.received, received) << c.name;
    EXPECT_TRUE(renderer->RenderedSamples().empty()) << c.name;
    renderer->Stop();
    renderer->SetSyncSource(nullptr);
}

const ReleaseCase kReleases[] = {
    {"stop", [](CRecordingRenderer* r) { return r->Stop(); }, VFW_E_WRONG_STATE},
    {"flush",
     [](CRecordingRenderer* r) {
         ComPtr<IPin> pin(static_cast<IPin*>(static_cast<CRendererInputPin*>(r->GetPin(0))));
         HRESULT hr = pin->BeginFlush();
         pin->EndFlush();
         return hr;
     },
     S_FALSE},
};

INSTANTIATE_TEST_SUITE_P(Cases, BaseRendererRelease, ::testing::ValuesIn(kReleases), orvane_test::CaseName());

TEST_F(BaseRenderer, RefusesSamplesAfterTheEndOfStreamUntilAStopOrAFlush)
{
    ComPtr<IBaseFilter> ref = Hold(CRecordingRenderer::Create(FALSE));
    CRecordingRenderer* renderer = static_cast<CRecordingRenderer*>(ref.Get());
    ComPtr<IPin> pin(static_cast<IPin*>(static_cast<CRendererInputPin*>(renderer->GetPin(0))));
    orvane_test::SampleAllocator samples;
    ASSERT_HR(S_OK, samples.Open(1, 16));
    orvane_test::SamplePtr sample = samples.GetSample();
    ASSERT_HR(S_OK, renderer->Run(0));
    EXPECT_HR(S_OK, renderer->Input()->Receive(sample.Get()));
    ASSERT_HR(S_OK, pin->EndOfStream());
    EXPECT_TRUE(renderer->IsEndOfStream());
    EXPECT_HR(VFW_E_SAMPLE_REJECTED_EOS, renderer->Input()->Receive(sample.Get()));
    ASSERT_HR(S_OK, pin->BeginFlush());
    ASSERT_HR(S_OK, pin->EndFlush());
    EXPECT_HR(S_OK, renderer->Input()->Receive(sample.Get())) << "a flush starts the stream again";
    ASSERT_HR(S_OK, pin->EndOfStream());
    ASSERT_HR(S_OK, renderer->Stop());
    ASSERT_HR(S_OK, renderer->Run(0));
    EXPECT_HR(S_OK, renderer->Input()->Receive(sample.Get())) << "so does a stop";
    EXPECT_EQ(3u, renderer->RenderedSamples().size());
    renderer->Stop();
}

// Connected, a renderer that schedules is paused only once it holds a sample
// or the stream has ended: until then GetState says the change is not complete.
TEST_F(BaseRenderer, PauseCompletesWithTheFirstSampleOrTheEnd)
{
    ComPtr<IBaseFilter> sourceRef = Hold(CTestSource::Create({16, 16}, 1));
    ComPtr<IBaseFilter> rendererRef = Hold(CRecordingRenderer::Create(TRUE));
    CTestSource* source = static_cast<CTestSource*>(sourceRef.Get());
    CRecordingRenderer* renderer = static_cast<CRecordingRenderer*>(rendererRef.Get());
    ComPtr<IPin> in(static_cast<IPin*>(static_cast<CRendererInputPin*>(renderer->GetPin(0))));
    ASSERT_HR(S_OK, AsPin(source->Output())->Connect(in.Get(), nullptr));

    EXPECT_HR(S_FALSE, renderer->Pause());
    FILTER_STATE state = State_Stopped;
    EXPECT_HR(VFW_S_STATE_INTERMEDIATE, renderer->GetState(10, &state));
    EXPECT_EQ(State_Paused, state);
    ASSERT_HR(S_OK, in->EndOfStream());
    EXPECT_HR(S_OK, renderer->GetState(0, &state)) << "the end of the stream completes it";
    ASSERT_HR(S_OK, renderer->Stop());

    // The source's own sample completes it too.
    EXPECT_HR(S_FALSE, renderer->Pause());
    ASSERT_HR(S_OK, source->Pause());
    EXPECT_HR(S_OK, renderer->GetState(orvane_test::kGraphTimeoutMs, &state));
    EXPECT_EQ(1, renderer->m_cFirstSamples);
    ASSERT_HR(S_OK, renderer->Stop());
    ASSERT_HR(S_OK, source->Stop());
    AsPin(source->Output())->Disconnect();
    in->Disconnect();
}

TEST_F(BaseRenderer, WithNothingConnectedCompletesWhenRun)
{
    ComPtr<IBaseFilter> ref = Hold(CRecordingRenderer::Create(TRUE));
    orvane_test::TestGraph graph;
    ASSERT_HR(S_OK, graph.Create());
    ASSERT_HR(S_OK, graph.AddFilter(ref.Get(), L"Renderer"));
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    GraphEvent ending;
    ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    ASSERT_HR(S_OK, graph.Stop());
}

}  // namespace
}  // namespace kit_test
