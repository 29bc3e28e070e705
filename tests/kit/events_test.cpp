// Events the filter sends the graph: a refused type change ends the stream
// with EC_ERRORABORT and refuses what follows until the filter stops; what
// NotifyEvent sends; the graph kept without a reference.
#include "kit_chain.h"
#include "kit_fake_graph.h"
#include "kit_test_env.h"
#include "kit_video_types.h"
#include "sample_allocator.h"

namespace kit_test {
namespace {

using orvane_test::GraphEvent;

// Plays media type changes and events through a source, transform and renderer chain, comparing
// what the graph is told with the HRESULTs the source got back for its samples. Two tests run the
// whole chain in a graph with a new type attached to one frame. The flush test has no graph and
// calls Receive on the transform's input pin itself. The last test uses no chain: a lone filter
// joins a fake graph that records events, then leaves it before the graph is released.
class Events : public KitTest {};

// The source announces a new type on frame 2 of 5.
void AnnounceOnFrameTwo(Chain& chain, const CMediaType& announced)
{
    // Keeps the source delivering after a failed Receive, so the frames behind the refused one get
    // results too.
    chain.source->m_stopOnFailure = false;
    // Captured by value, since a caller may pass a temporary. The copy is const inside the lambda,
    // while SetMediaType takes a non-const pointer, hence the cast. Frames count from 0, so frame
    // 2 is the third.
    chain.source->m_onSample = [announced](uint32_t frame, IMediaSample* sample) {
        if (frame == 2) sample->SetMediaType(const_cast<CMediaType*>(&announced));
    };
}

TEST_F(Events, RefusedTypeChangeAbortsTheStreamUntilTheFilterStops)
{
    Chain chain({320, 240}, 5);
    const CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240);
    AnnounceOnFrameTwo(chain, rgb32);
    ASSERT_HR(S_OK, chain.Build());

    for (int run = 1; run <= 2; ++run) {
        // The source goes on after the refusal: let it finish before stopping.
        ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
        // Stopping earlier could cut off frames 3 and 4, and the count of five results per run
        // would not hold.
        ASSERT_TRUE(chain.source->WaitUntilDone(orvane_test::kGraphTimeoutMs));
        GraphEvent ending;
        ASSERT_HR(S_OK, chain.graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
        ASSERT_HR(S_OK, chain.graph.Stop());
        EXPECT_EQ(EC_ERRORABORT, ending.code) << run;
        // The event carries a different code from the one Receive returns for the same refusal,
        // which is VFW_E_INVALIDMEDIATYPE.
        EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, ending.param1) << run;
        // Stopping clears the error: the second run goes the same way.
        const std::vector<HRESULT> results = chain.source->DeliverResults();
        // Results add up over the runs: 5 after the first, 10 after the second.
        ASSERT_EQ(5u * run, results.size());
        // Frame 2 fails for its type. Frames 3 and 4 carry no new type and fail because of the
        // error left behind.
        const HRESULT expected[] = {S_OK, S_OK, VFW_E_INVALIDMEDIATYPE, VFW_E_RUNTIME_ERROR, VFW_E_RUNTIME_ERROR};
        // Run 2 reads results 5 to 9, past those of run 1.
        for (size_t i = 0; i < 5; ++i) EXPECT_HR(expected[i], results[5 * (run - 1) + i]) << run << " " << i;
        EXPECT_EQ(2u * run, chain.renderer->SampleCount());
        // Frames 0 and 1 alone are transformed, so the total is 2 and then 4.
        EXPECT_EQ(2 * run, chain.transform->Transforms());
    }
    EXPECT_EQ(0, chain.renderer->m_cEndOfStream) << "the aborted stream does not end normally";
    EXPECT_TRUE(chain.transform->Input()->CurrentMediaType() == Rgb24Type(320, 240));
}

TEST_F(Events, AcceptedTypeChangeGoesOnWithTheConnectionTypeKept)
{
    Chain chain({320, 240}, 5);
    // Still RGB24 and different just in its dimensions, which the input accepts.
    AnnounceOnFrameTwo(chain, Rgb24Type(160, 120));
    ASSERT_HR(S_OK, chain.Build());
    GraphEvent ending;
    ASSERT_TRUE(chain.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    for (HRESULT hr : chain.source->DeliverResults()) EXPECT_HR(S_OK, hr);
    EXPECT_EQ(5u, chain.renderer->SampleCount());
    EXPECT_TRUE(chain.transform->Input()->CurrentMediaType() == Rgb24Type(320, 240));
}

TEST_F(Events, FlushClearsTheRunTimeError)
{
    Chain chain({320, 240}, 1);
    ASSERT_HR(S_OK, chain.ConnectWithoutGraph());
    // Without a graph the test starts the filters itself, the renderer first so that it is ready
    // when the transform delivers.
    ASSERT_HR(S_OK, chain.renderer->Run(0));
    ASSERT_HR(S_OK, chain.transform->Run(0));
    CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240);
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, chain.TransformIn().As(IID_IMemInputPin, &input));
    orvane_test::SampleAllocator samples;
    ASSERT_HR(S_OK, samples.Open(1, 320 * 240 * 3));
    {
        orvane_test::SamplePtr sample = samples.GetSample();
        ASSERT_TRUE(sample);
        sample->SetMediaType(&rgb32);
        EXPECT_HR(VFW_E_INVALIDMEDIATYPE, input->Receive(sample.Get()));
        // With the type taken off, the next refusal can come only from the error the first one
        // left.
        sample->SetMediaType(nullptr);
        EXPECT_HR(VFW_E_RUNTIME_ERROR, input->Receive(sample.Get()));
        ASSERT_HR(S_OK, chain.TransformIn()->BeginFlush());
        ASSERT_HR(S_OK, chain.TransformIn()->EndFlush());
        // The same sample passes without the filter having been stopped.
        EXPECT_HR(S_OK, input->Receive(sample.Get()));
    }
    EXPECT_EQ(1u, chain.renderer->SampleCount());
}

TEST_F(Events, NotifyEventReachesTheGraphsSinkWithTheSenderOfACompletion)
{
    ComPtr<IBaseFilter> filter = Hold(CTestTransform::Create());
    CTestTransform* transform = static_cast<CTestTransform*>(filter.Get());
    EXPECT_HR(E_NOTIMPL, transform->NotifyEvent(EC_COMPLETE, S_OK, 0)) << "outside a graph";
    EXPECT_EQ(nullptr, transform->GetFilterGraph());

    CFakeGraph* graph = CFakeGraph::Create();
    ASSERT_NE(nullptr, graph);
    // A baseline: the checks below compare against it and need not know the count a new graph
    // starts with.
    const LONG references = graph->References();
    ASSERT_HR(S_OK, filter->JoinFilterGraph(graph, L"Transform under test"));
    EXPECT_EQ(references, graph->References()) << "the graph is kept without a reference";
    EXPECT_EQ(static_cast<IFilterGraph*>(graph), transform->GetFilterGraph());
    EXPECT_EQ(references, graph->References()) << "and handed out without one";

    FILTER_INFO info = {};
    ASSERT_HR(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Transform under test", info.achName);
    EXPECT_EQ(static_cast<IFilterGraph*>(graph), info.pGraph);
    EXPECT_EQ(references + 1, graph->References());
    // QueryFilterInfo adds a reference to the graph it returns, and the caller must release it.
    info.pGraph->Release();

    // A completion sent with 0 arrives with the filter's IBaseFilter pointer as its second
    // parameter. Other codes pass unchanged, so the 7 sent with EC_ERRORABORT arrives as 7.
    struct Case {
        long code;
        LONG_PTR param1, param2, sentParam2;
    } cases[] = {
        {EC_COMPLETE, S_OK, 0, reinterpret_cast<LONG_PTR>(filter.Get())},
        {EC_ERRORABORT, E_FAIL, 7, 7},
        {EC_QUALITY_CHANGE, 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_HR(S_OK, transform->NotifyEvent(c.code, c.param1, c.param2));
    // Three events, so the call made before joining left nothing behind.
    ASSERT_EQ(3u, graph->m_events.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cases[i].code, graph->m_events[i].code);
        EXPECT_EQ(cases[i].param1, graph->m_events[i].param1);
        EXPECT_EQ(cases[i].sentParam2, graph->m_events[i].param2);
    }

    // A null graph means leaving. It must come before the final Release, because the filter's
    // pointer does not keep the graph alive.
    ASSERT_HR(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(nullptr, transform->GetFilterGraph());
    ASSERT_HR(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_STREQ(L"", info.achName);
    EXPECT_HR(E_NOTIMPL, transform->NotifyEvent(EC_COMPLETE, S_OK, 0));
    static_cast<IFilterGraph*>(graph)->Release();
}

}  // namespace
}  // namespace kit_test
