// State changes: Stop, Pause and Run in every order, streaming starting and
// stopping with them, a graph run again, the clock and stream time.
#include "kit_chain.h"
#include "kit_test_env.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

using orvane_test::GraphEvent;

// Takes a transform filter, set between a source and a renderer, through its state methods and
// compares the state it reports with counts kept by the test filters. Most tests call the filters
// directly; one builds the graph and runs it to its end twice. A test gets a fixture, and so a
// chain, of its own, which is why counts start at zero and the expected numbers are running totals
// within a test. Where stream time matters, a clock set by hand stands in for a real one, so the
// result is exact.
class StateChanges : public KitTest {
protected:
    // The 4 is the number of frames the source delivers per run; GraphRunsAgainAfterStop relies on
    // it in its sample counts and in i % 4.
    Chain m_chain{{320, 240}, 4};
};

// A reference clock that says what the test tells it and counts its holders.
class CFixedClock : public IReferenceClock {
public:
    // Starts at 1 for the test's own hold on the clock, so one filter holding it makes 2.
    LONG m_cRef = 1;
    REFERENCE_TIME m_now = 0;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IReferenceClock)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Nothing is deleted at zero: the clock is a local variable of the test, and the count is only
    // there to be read.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override
    {
        *pTime = m_now;
        return S_OK;
    }
    // No advise request is supported; the test needs only GetTime, from which the filter works out
    // its stream time.
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

TEST_F(StateChanges, TransitionsStartAndStopStreamingOnce)
{
    ASSERT_HR(S_OK, m_chain.ConnectWithoutGraph());
    CTestTransform* t = m_chain.transform;
    struct Step {
        HRESULT (*change)(CTestTransform*);
        FILTER_STATE state;
        // Totals expected after the step, not changes made by it: Pause, Run and Pause again all
        // stay at one start, and only a Run from Stopped raises it to 2.
        LONG starts, stops;
    } steps[] = {
        {[](CTestTransform* f) { return f->Pause(); }, State_Paused, 1, 0},
        {[](CTestTransform* f) { return f->Pause(); }, State_Paused, 1, 0},
        {[](CTestTransform* f) { return f->Run(0); }, State_Running, 1, 0},
        {[](CTestTransform* f) { return f->Run(0); }, State_Running, 1, 0},
        {[](CTestTransform* f) { return f->Pause(); }, State_Paused, 1, 0},
        {[](CTestTransform* f) { return f->Stop(); }, State_Stopped, 1, 1},
        {[](CTestTransform* f) { return f->Stop(); }, State_Stopped, 1, 1},
        {[](CTestTransform* f) { return f->Run(0); }, State_Running, 2, 1},  // through Pause
        {[](CTestTransform* f) { return f->Stop(); }, State_Stopped, 2, 2},
    };
    // Taken by reference so that &step - steps gives the index of the failing step.
    for (const Step& step : steps) {
        ASSERT_HR(S_OK, step.change(t)) << (&step - steps);
        FILTER_STATE state;
        ASSERT_HR(S_OK, t->GetState(0, &state));
        EXPECT_EQ(step.state, state) << (&step - steps);
        // Paused counts as active, so IsActive and IsStopped are expected to be exact opposites in
        // all three states.
        EXPECT_EQ(step.state != State_Stopped, t->IsActive() != FALSE) << (&step - steps);
        EXPECT_EQ(step.state == State_Stopped, t->IsStopped() != FALSE) << (&step - steps);
        EXPECT_EQ(step.starts, t->m_cStartStreaming) << (&step - steps);
        EXPECT_EQ(step.stops, t->m_cStopStreaming) << (&step - steps);
    }
    EXPECT_HR(E_POINTER, t->GetState(0, nullptr));
}

TEST_F(StateChanges, HalfConnectedFilterChangesStateWithoutStreaming)
{
    // Only the input gets connected. The output has no peer, so the state changes succeed but
    // neither streaming count moves.
    ASSERT_HR(S_OK, m_chain.SourceOut()->Connect(m_chain.TransformIn().Get(), nullptr));
    ASSERT_HR(S_OK, m_chain.transform->Run(0));
    ASSERT_HR(S_OK, m_chain.transform->Stop());
    EXPECT_EQ(0, m_chain.transform->m_cStartStreaming);
    EXPECT_EQ(0, m_chain.transform->m_cStopStreaming);
}

TEST_F(StateChanges, FilterWhoseInputIsGoneEndsTheStreamDownstream)
{
    ASSERT_HR(S_OK, m_chain.ConnectWithoutGraph());
    ASSERT_HR(S_OK, m_chain.SourceOut()->Disconnect());
    // Disconnect breaks only the end it is called on, so both pins are told. The transform's
    // output stays connected, which leaves the end of stream a way to the renderer.
    ASSERT_HR(S_OK, m_chain.TransformIn()->Disconnect());
    // The renderer leaves Stopped first, so that it is ready when the transform's Pause sends the
    // end of stream.
    ASSERT_HR(S_OK, m_chain.renderer->Pause());
    // Once per pause from stopped: no data will come.
    struct Step {
        HRESULT (*change)(CTestTransform*);
        // A running total: Run after Pause leaves it at 1, while Run from Stopped passes through
        // Pause and brings it to 2.
        LONG endOfStreams;
    } steps[] = {
        {[](CTestTransform* f) { return f->Pause(); }, 1},
        {[](CTestTransform* f) { return f->Run(0); }, 1},
        {[](CTestTransform* f) { return f->Stop(); }, 1},
        {[](CTestTransform* f) { return f->Run(0); }, 2},
        {[](CTestTransform* f) { return f->Stop(); }, 2},
    };
    for (const Step& step : steps) {
        ASSERT_HR(S_OK, step.change(m_chain.transform));
        EXPECT_EQ(step.endOfStreams, m_chain.renderer->m_cEndOfStream) << (&step - steps);
    }
    EXPECT_EQ(0, m_chain.transform->m_cStartStreaming);
}

TEST_F(StateChanges, GraphRunsAgainAfterStop)
{
    ASSERT_HR(S_OK, m_chain.Build());
    for (int run = 1; run <= 2; ++run) {
        GraphEvent ending;
        ASSERT_TRUE(m_chain.RunToEnd(&ending)) << run;
        EXPECT_EQ(EC_COMPLETE, ending.code) << run;
        // The renderer keeps its samples across runs: 4 after the first, 8 after the second.
        EXPECT_EQ(4u * run, m_chain.renderer->SampleCount()) << run;
        EXPECT_EQ(run, m_chain.transform->m_cStartStreaming);
        EXPECT_EQ(run, m_chain.transform->m_cStopStreaming);
    }
    std::vector<orvane_test::CapturedSample> samples = m_chain.renderer->Samples();
    for (size_t i = 0; i < samples.size(); ++i) {
        // Times and pictures start over with each run: sample 5 is frame 1 of the second run, so
        // it starts at one kFrameTime, not five.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i % 4) * kFrameTime, samples[i].start) << i;
        EXPECT_TRUE(orvane_test::IsPatternFrame(m_chain.format, static_cast<uint32_t>(i % 4), samples[i].bytes));
    }
    // Stopped, the input takes no sample.
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &input));
    IMediaSample* none = nullptr;
    ComPtr<IMemAllocator> allocator;
    ASSERT_HR(S_OK, input->GetAllocator(allocator.Put()));
    // Stopping decommits the input's allocator, so a request for a buffer fails at once.
    EXPECT_HR(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
}

// Stop lets a sample in progress finish before it stops the output: the
// sample holds Transform until Stop has begun (the input's allocator is
// decommitted), and then a little longer, and Stop's StopStreaming must not
// come while it is inside.
TEST_F(StateChanges, StopWaitsForTheSampleInProgress)
{
    ASSERT_HR(S_OK, m_chain.ConnectWithoutGraph());
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &input));
    ComPtr<IMemAllocator> upstream;
    ASSERT_HR(S_OK, input->GetAllocator(upstream.Put()));

    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Shared between the streaming thread, which runs the transform callback, and the test thread,
    // which calls Stop.
    volatile LONG inTransform = 0, insideAtStopStreaming = 0;
    m_chain.transform->m_onTransform = [&](IMediaSample* in, IMediaSample* out) {
        InterlockedExchange(&inTransform, 1);
        SetEvent(entered);
        for (;;) {
            IMediaSample* probe = nullptr;
            // Polls without waiting, so the callback cannot block here. A buffer obtained goes
            // straight back to the pool; only VFW_E_NOT_COMMITTED, the sign that Stop has begun,
            // ends the loop.
            const HRESULT hr = upstream->GetBuffer(&probe, nullptr, nullptr, AM_GBF_NOWAIT);
            if (probe) probe->Release();
            if (hr == VFW_E_NOT_COMMITTED) break;
            Sleep(1);
        }
        Sleep(50);  // room for a Stop that does not wait to go wrong
        InterlockedExchange(&inTransform, 0);
        return CTestTransform::CopyBytes(in, out);
    };
    // Copies the flag at the moment of StopStreaming; a 1 here would mean that Stop had not waited
    // for the callback.
    m_chain.transform->m_onStopStreaming = [&] { InterlockedExchange(&insideAtStopStreaming, inTransform); };

    // Started from the renderer up, so that each filter is ready before the one above it sends
    // data.
    ASSERT_HR(S_OK, m_chain.renderer->Run(0));
    ASSERT_HR(S_OK, m_chain.transform->Run(0));
    ASSERT_HR(S_OK, m_chain.source->Run(0));
    // Stop has to come while a sample is inside Transform, or the test would show nothing.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, orvane_test::kGraphTimeoutMs));
    ASSERT_HR(S_OK, m_chain.transform->Stop());
    EXPECT_EQ(1, m_chain.transform->m_cStopStreaming);
    EXPECT_EQ(0, insideAtStopStreaming) << "StopStreaming came while a sample was inside Transform";
    EXPECT_EQ(1u, m_chain.renderer->SampleCount()) << "the sample in progress was delivered";
    ASSERT_HR(S_OK, m_chain.source->Stop());
    // Closed only after the source has stopped, because the callback signals this event from the
    // streaming thread.
    CloseHandle(entered);
}

TEST_F(StateChanges, ClockIsHeldWithAReferenceAndGivesTheStreamTime)
{
    CFixedClock clock;
    CTestTransform* t = m_chain.transform;
    CRefTime streamTime;
    EXPECT_HR(VFW_E_NO_CLOCK, t->StreamTime(streamTime));

    ASSERT_HR(S_OK, t->SetSyncSource(&clock));
    EXPECT_EQ(2, clock.m_cRef);
    IReferenceClock* got = nullptr;
    ASSERT_HR(S_OK, t->GetSyncSource(&got));
    EXPECT_EQ(&clock, got);
    // GetSyncSource adds a reference for the caller: the test's, the filter's and this one make 3,
    // hence the Release below.
    EXPECT_EQ(3, clock.m_cRef);
    got->Release();
    EXPECT_HR(E_POINTER, t->GetSyncSource(nullptr));

    clock.m_now = 5000000;
    // Stream time is the clock's time less the start time given to Run: 5000000 - 2000000 =
    // 3000000 units of 100 ns, or 300 ms.
    ASSERT_HR(S_OK, t->Run(2000000));
    ASSERT_HR(S_OK, t->StreamTime(streamTime));
    EXPECT_EQ(3000000, streamTime.GetUnits());
    EXPECT_EQ(300, streamTime.Millisecs());
    ASSERT_HR(S_OK, t->Stop());

    ASSERT_HR(S_OK, t->SetSyncSource(nullptr));
    EXPECT_EQ(1, clock.m_cRef);
    ASSERT_HR(S_OK, t->GetSyncSource(&got));
    // The pointer still held the old clock's address before the call, so null shows that
    // GetSyncSource wrote it.
    EXPECT_EQ(nullptr, got);

    // A filter released while it holds a clock lets go of it.
    {
        ComPtr<IBaseFilter> other = Hold(CTestTransform::Create());
        ASSERT_HR(S_OK, other->SetSyncSource(&clock));
        EXPECT_EQ(2, clock.m_cRef);
    }
    EXPECT_EQ(1, clock.m_cRef);
}

}  // namespace
}  // namespace kit_test
