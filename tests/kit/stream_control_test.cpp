// Stream control through the filter: flushing (samples and end of stream
// refused meanwhile), end of stream after the last sample and up to the
// graph, new segments, each passed downstream.
#include <string>

#include "avi_file.h"
#include "graph_clip.h"
#include "kit_avi_chain.h"
#include "kit_chain.h"
#include "kit_fake_sample.h"
#include "kit_test_env.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

using orvane_test::GraphEvent;

// Follows flush, end-of-stream and new-segment calls through the transform filter to a renderer
// that counts them. The StreamControl tests play a whole graph and afterwards compare the counters
// of the transform with those of the renderer. The PinStreamControl tests call the transform's
// input pin directly, so the state between two calls can be checked as well.
class StreamControl : public KitTest {};

TEST_F(StreamControl, EndOfStreamFollowsTheLastSampleToTheGraph)
{
    Chain chain({320, 240}, 5);
    ASSERT_HR(S_OK, chain.Build());
    GraphEvent ending;
    ASSERT_TRUE(chain.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_EQ(1, chain.transform->m_cEndOfStream);
    EXPECT_EQ(1, chain.renderer->m_cEndOfStream);
    // The renderer notes how many samples it had when end of stream came, so 5 proves that the
    // call overtook none of them; the call counters above say nothing about order.
    EXPECT_EQ(5u, chain.renderer->m_samplesAtEndOfStream);
    EXPECT_HR(S_OK, chain.source->EndOfStreamResult());
}

TEST_F(StreamControl, SeekFromTheSplitterFlushesAndStartsANewSegment)
{
    const orvane_test::FrameFormat format{320, 240};
    const std::string path = TestClipPath();
    ASSERT_TRUE(orvane_test::WriteAvi(path, orvane_test::PatternClip(format, 10)));
    AviChain chain;
    ASSERT_HR(S_OK, chain.Build(path));
    ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
    OAFilterState state;
    // Pause may succeed with S_FALSE while filters are still changing state, so the test waits
    // here for the transition before it seeks.
    ASSERT_HR(S_OK, chain.graph.GetState(orvane_test::kGraphTimeoutMs, &state));

    const REFERENCE_TIME position = ClipFrameTime(6);
    // The clip has frames 0 to 9, so the stop time is the end of frame 9 and the range sought
    // covers frames 6 to 9.
    ASSERT_HR(S_OK, chain.graph.SetPositions(position, ClipFrameTime(10)));
    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    GraphEvent ending;
    ASSERT_HR(S_OK, chain.graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
    ASSERT_HR(S_OK, chain.graph.Stop());
    EXPECT_EQ(EC_COMPLETE, ending.code);

    // The seek of a paused graph flushes the stream, and the filter passes
    // each call on once.
    EXPECT_LE(1, chain.transform->m_cBeginFlush);
    EXPECT_EQ(chain.transform->m_cBeginFlush, chain.renderer->m_cBeginFlush);
    // Each BeginFlush needs its EndFlush: a pin left flushing would refuse the samples that follow
    // the seek.
    EXPECT_EQ(chain.transform->m_cBeginFlush, chain.transform->m_cEndFlush);
    EXPECT_EQ(chain.transform->m_cEndFlush, chain.renderer->m_cEndFlush);
    // The last segment starts at the position sought.
    EXPECT_LE(1, chain.transform->m_cNewSegment);
    EXPECT_EQ(chain.transform->m_cNewSegment, chain.renderer->m_cNewSegment);
    EXPECT_EQ(position, chain.renderer->m_segmentStart);
    // The stop is compared with what the filter received, not with the time sought, so only the
    // passing on is tested here.
    EXPECT_EQ(chain.transform->m_segmentStop, chain.renderer->m_segmentStop);
    EXPECT_EQ(1.0, chain.renderer->m_segmentRate);
    std::vector<orvane_test::CapturedSample> samples = chain.renderer->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(orvane_test::FrameBytesEqual(orvane_test::SplitterFormat(format), 9,
                                             orvane_test::SplitterFrame(format, 9), samples.back().bytes));
}

class PinStreamControl : public KitTest {
protected:
    Chain m_chain;
    CFakeSample* m_sample = CFakeSample::Create(320 * 240 * 3);
    ComPtr<IMemInputPin> m_input;

    void SetUp() override
    {
        ASSERT_HR(S_OK, m_chain.ConnectWithoutGraph());
        // Downstream starts first, so the transform does not run ahead of a renderer that is still
        // stopped.
        ASSERT_HR(S_OK, m_chain.renderer->Run(0));
        ASSERT_HR(S_OK, m_chain.transform->Run(0));
        ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &m_input));
    }
    ~PinStreamControl() override { static_cast<IMediaSample*>(m_sample)->Release(); }
};

TEST_F(PinStreamControl, FlushRefusesSamplesAndEndOfStreamUntilItEnds)
{
    ComPtr<IPin> input = m_chain.TransformIn();
    ASSERT_HR(S_OK, input->BeginFlush());
    EXPECT_TRUE(m_chain.transform->Input()->IsFlushing());
    EXPECT_EQ(1, m_chain.renderer->m_cBeginFlush);
    // S_FALSE is a success code: it tells upstream to stop sending without reporting an error.
    EXPECT_HR(S_FALSE, m_input->Receive(m_sample));
    EXPECT_HR(S_FALSE, input->EndOfStream());
    EXPECT_EQ(0, m_chain.transform->Transforms());
    EXPECT_EQ(0, m_chain.renderer->m_cEndOfStream);

    ASSERT_HR(S_OK, input->EndFlush());
    EXPECT_EQ(1, m_chain.renderer->m_cEndFlush);
    EXPECT_HR(S_OK, m_input->Receive(m_sample));
    EXPECT_HR(S_OK, input->EndOfStream());
    // A count of one shows that the sample refused during the flush was dropped, not kept and
    // delivered later.
    EXPECT_EQ(1u, m_chain.renderer->SampleCount());
    EXPECT_EQ(1, m_chain.renderer->m_cEndOfStream);
}

TEST_F(PinStreamControl, FlushNeedsBothPinsConnected)
{
    ASSERT_HR(S_OK, m_chain.transform->Stop());
    ASSERT_HR(S_OK, m_chain.renderer->Stop());
    // A pin can be disconnected only while its filter is stopped, hence the two Stop calls first.
    ASSERT_HR(S_OK, m_chain.TransformOut()->Disconnect());
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_chain.TransformIn()->BeginFlush());
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_chain.TransformIn()->EndFlush());
    EXPECT_EQ(0, m_chain.renderer->m_cBeginFlush);
}

TEST_F(PinStreamControl, NewSegmentIsRecordedAndPassedOn)
{
    ASSERT_HR(S_OK, m_chain.TransformIn()->NewSegment(1000, 90000, 1.5));
    EXPECT_EQ(1000, m_chain.transform->Input()->CurrentStartTime());
    EXPECT_EQ(90000, m_chain.transform->Input()->CurrentStopTime());
    EXPECT_EQ(1.5, m_chain.transform->Input()->CurrentRate());
    EXPECT_EQ(1, m_chain.renderer->m_cNewSegment);
    EXPECT_EQ(1000, m_chain.renderer->m_segmentStart);
    EXPECT_EQ(90000, m_chain.renderer->m_segmentStop);
    EXPECT_EQ(1.5, m_chain.renderer->m_segmentRate);
}

}  // namespace
}  // namespace kit_test
