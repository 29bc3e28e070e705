// The push source base classes: CSource's pins, CSourceStream's streaming
// thread and its hooks in Wine's graph (how a stream ends, fails, and stops
// while the thread waits for a buffer), and CAMThread's commands.
#include <mutex>
#include <string>
#include <vector>

#include "case_name.h"
#include "graph_manager.h"
#include "kit_capture_renderer.h"
#include "kit_test_env.h"
#include "kit_video_types.h"
#include "test_lock.h"

namespace kit_test {
namespace {

using orvane_test::GraphEvent;

const CLSID CLSID_HookSource = {0x6e1f2a51, 0x9c55, 0x4c1b, {0x8f, 0x0e, 0x3a, 0x0d, 0x5b, 0x7c, 0x9e, 0x11}};
constexpr LONG kWidth = 16, kHeight = 16;

class CHookSource;

// A pin that records each hook the thread calls and fills `frames` samples,
// failing at `failAt` when set.
class CHookPin : public CSourceStream {
public:
    CHookPin(CHookSource* source, HRESULT* phr);

    HRESULT GetMediaType(CMediaType* pMediaType) override
    {
        return pMediaType->Set(Rgb24Type(kWidth, kHeight));
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override
    {
        pRequest->cBuffers = 1;
        pRequest->cbBuffer = kWidth * kHeight * 3;
        ALLOCATOR_PROPERTIES granted = {};
        return pAlloc->SetProperties(pRequest, &granted);
    }
    HRESULT FillBuffer(IMediaSample* pSample) override;

protected:
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    HRESULT OnThreadStartPlay() override;
    HRESULT DoBufferProcessingLoop() override
    {
        const HRESULT hr = CSourceStream::DoBufferProcessingLoop();
        Note("loop ended");
        return hr;
    }

private:
    void Note(const std::string& event);

    CHookSource* const m_pSource;
    int m_next = 0;
};

class CHookSource : public CSource {
public:
    static CHookSource* Create()
    {
        CHookSource* source = new CHookSource();
        source->NonDelegatingAddRef();
        source->m_pPin = new CHookPin(source, nullptr);
        return source;
    }
    CHookPin* Pin() { return m_pPin; }
    std::vector<std::string> Events()
    {
        std::lock_guard<orvane_test::TestLock> hold(m_lock);
        return m_events;
    }
    void Note(const std::string& event)
    {
        std::lock_guard<orvane_test::TestLock> hold(m_lock);
        m_events.push_back(event);
    }

    int m_frames = 3;
    int m_failAt = -1;
    HRESULT m_failure = E_ABORT;
    HRESULT m_createResult = S_OK;

private:
    CHookSource() : CSource(TEXT("hook source"), nullptr, CLSID_HookSource) {}

    CHookPin* m_pPin = nullptr;
    orvane_test::TestLock m_lock;
    std::vector<std::string> m_events;
};

CHookPin::CHookPin(CHookSource* source, HRESULT* phr)
    : CSourceStream(TEXT("hook pin"), phr, source, L"Out"), m_pSource(source)
{
}

void CHookPin::Note(const std::string& event)
{
    m_pSource->Note(event);
}

HRESULT CHookPin::OnThreadCreate()
{
    Note("create");
    return m_pSource->m_createResult;
}

HRESULT CHookPin::OnThreadDestroy()
{
    Note("destroy");
    return S_OK;
}

HRESULT CHookPin::OnThreadStartPlay()
{
    Note("start play");
    m_next = 0;
    return S_OK;
}

HRESULT CHookPin::FillBuffer(IMediaSample* pSample)
{
    const int frame = m_next++;
    if (frame == m_pSource->m_failAt) return m_pSource->m_failure;
    if (frame >= m_pSource->m_frames) return S_FALSE;
    Note("fill " + std::to_string(frame));
    REFERENCE_TIME start = frame * kFrameTime, stop = start + kFrameTime;
    pSample->SetTime(&start, &stop);
    pSample->SetActualDataLength(kWidth * kHeight * 3);
    return S_OK;
}

// The hook source straight into the capture renderer, in Wine's graph without a clock.
struct HookGraph {
    ComPtr<IBaseFilter> sourceRef = Hold(CHookSource::Create());
    ComPtr<IBaseFilter> rendererRef = Hold(CCaptureRenderer::Create());
    CHookSource* source = static_cast<CHookSource*>(sourceRef.Get());
    CCaptureRenderer* renderer = static_cast<CCaptureRenderer*>(rendererRef.Get());
    orvane_test::TestGraph graph;

    HRESULT Build()
    {
        HRESULT hr = graph.Create();
        if (SUCCEEDED(hr)) hr = graph.AddFilter(sourceRef.Get(), L"Source");
        if (SUCCEEDED(hr)) hr = graph.AddFilter(rendererRef.Get(), L"Renderer");
        if (SUCCEEDED(hr)) hr = graph.Connect(sourceRef.Get(), rendererRef.Get());
        if (SUCCEEDED(hr)) hr = graph.RemoveClock();
        return hr;
    }
};

class SourceStream : public KitTest {};

struct EndCase {
    const char* name;
    int failAt;               // the frame FillBuffer fails, or -1
    long ending;              // the event that ends the stream
    size_t samples;           // delivered
    LONG endOfStreams;        // received by the renderer
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class SourceStreamEnd : public SourceStream, public ::testing::WithParamInterface<EndCase> {};

// Each run from Stopped: the thread's start, one pass of the loop to the
// stream's end, the thread's end at the stop. A failure is EC_ERRORABORT
// with it and no end of stream.
TEST_P(SourceStreamEnd, RunsTheHooksInOrderAndEndsTheStream)
{
    const EndCase& c = GetParam();
    HookGraph chain;
    chain.source->m_failAt = c.failAt;
    ASSERT_HR(S_OK, chain.Build());
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(SUCCEEDED(chain.graph.Run())) << c.name;
        GraphEvent ending;
        ASSERT_HR(S_OK, chain.graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending)) << c.name;
        ASSERT_HR(S_OK, chain.graph.Stop()) << c.name;
        EXPECT_EQ(c.ending, ending.code) << c.name;
        if (c.ending == EC_ERRORABORT) {
            EXPECT_HR(E_ABORT, static_cast<HRESULT>(ending.param1)) << c.name;
        }
        EXPECT_EQ(c.samples * run, chain.renderer->SampleCount()) << c.name;
        EXPECT_EQ(c.endOfStreams * run, chain.renderer->m_cEndOfStream) << c.name;
    }
    std::vector<std::string> expected;
    for (int run = 0; run < 2; ++run) {
        expected.push_back("create");
        expected.push_back("start play");
        for (size_t frame = 0; frame < c.samples; ++frame) expected.push_back("fill " + std::to_string(frame));
        expected.push_back("loop ended");
        expected.push_back("destroy");
    }
    EXPECT_EQ(expected, chain.source->Events()) << c.name;
}

const EndCase kEndCases[] = {
    {"to_its_end", -1, EC_COMPLETE, 3, 1},
    {"failing_at_frame_1", 1, EC_ERRORABORT, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SourceStreamEnd, ::testing::ValuesIn(kEndCases), orvane_test::CaseName());

// A thread that cannot start fails the pause with its reason, and still ends.
TEST_F(SourceStream, FailedThreadStartFailsThePause)
{
    HookGraph chain;
    chain.source->m_createResult = E_OUTOFMEMORY;
    ASSERT_HR(S_OK, chain.Build());
    EXPECT_HR(E_OUTOFMEMORY, chain.source->Pause());
    EXPECT_EQ((std::vector<std::string>{"create", "destroy"}), chain.source->Events());
    EXPECT_EQ(0u, chain.renderer->SampleCount());
    chain.source->Stop();
}

// The renderer keeps the only buffer: the thread waits in GetDeliveryBuffer,
// and a stop (which decommits the allocator) still ends it.
TEST_F(SourceStream, StopEndsAThreadWaitingForABuffer)
{
    HookGraph chain;
    chain.source->m_frames = 1000;
    std::vector<IMediaSample*> held;
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    chain.renderer->m_onSample = [&held, first](IMediaSample* sample) {
        sample->AddRef();
        held.push_back(sample);
        SetEvent(first);
    };
    ASSERT_HR(S_OK, chain.Build());
    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, orvane_test::kGraphTimeoutMs));
    ASSERT_HR(S_OK, chain.graph.Stop());
    CloseHandle(first);
    const std::vector<std::string> events = chain.source->Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ("loop ended", events[events.size() - 2]);
    EXPECT_EQ("destroy", events.back());
    EXPECT_EQ(1u, held.size());
    for (IMediaSample* sample : held) sample->Release();
}

// The filter's pins: added by their constructors, counted, found, deleted
// with the filter (KitTest checks that nothing is left); the default type
// check takes the pin's one type exactly.
TEST_F(SourceStream, SourceHoldsItsPinsAndTheDefaultCheckTakesTheOneType)
{
    ComPtr<IBaseFilter> ref = Hold(CHookSource::Create());
    CHookSource* source = static_cast<CHookSource*>(ref.Get());
    const LONG version = source->GetPinVersion();
    CHookPin* second = new CHookPin(source, nullptr);
    EXPECT_EQ(2, source->GetPinCount());
    EXPECT_NE(version, source->GetPinVersion());
    EXPECT_EQ(0, source->FindPinNumber(source->Pin()));
    EXPECT_EQ(1, source->FindPinNumber(second));
    EXPECT_EQ(second, source->GetPin(1));
    EXPECT_EQ(nullptr, source->GetPin(2));

    const CMediaType own = Rgb24Type(kWidth, kHeight), other = Rgb24Type(kWidth, kHeight + 2);
    EXPECT_HR(S_OK, source->Pin()->QueryAccept(&own));
    EXPECT_HR(S_FALSE, source->Pin()->QueryAccept(&other));
}

// A worker that doubles each command it is sent; 0 ends it.
class CDoubler : public CAMThread {
public:
    bool m_sawPending = false;

protected:
    DWORD ThreadProc() override
    {
        for (;;) {
            const DWORD command = GetRequest();
            DWORD pending = 0;
            // Still pending until the reply, and the same command.
            m_sawPending = CheckRequest(&pending) && pending == command && GetRequest() == command;
            Reply(command * 2);
            if (command == 0) return 0;
        }
    }
};

TEST_F(SourceStream, ThreadAnswersEachCommandWithItsReply)
{
    CDoubler doubler;
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), doubler.CallWorker(1)) << "no thread yet";
    ASSERT_TRUE(doubler.Create());
    EXPECT_FALSE(doubler.Create()) << "one thread at a time";
    EXPECT_EQ(42u, doubler.CallWorker(21));
    EXPECT_TRUE(doubler.m_sawPending);
    EXPECT_EQ(0u, doubler.CallWorker(0));
    doubler.Close();
    EXPECT_FALSE(doubler.ThreadExists());
}

}  // namespace
}  // namespace kit_test
