/*
 * State changes and seeking with the filter in Wine's graph: after a run to
 * the end, a stop and a seek to the start, frames flow again through the same
 * plug-in instance; the graph finds the clip's duration through the filter,
 * and a seek to the middle delivers the later frames only.
 */
#include <evcode.h>

#include "filter_fixture.h"
#include "graph_clip.h"
#include "stream_run.h"

namespace filter_test {
namespace {

using orvane_test::CapturedSample;
using orvane_test::FrameFormat;

class StateAndSeeking : public FilterTest {};

const StreamCase kClip = {"state_and_seeking", SourceKind::AviFile, {64, 48}, 10};

// The frames from `first` on as the filter delivers them: as the splitter
// gives them, inverted when the invert plug-in runs.
::testing::AssertionResult FramesFrom(uint32_t first, bool inverted, const std::vector<CapturedSample>& samples)
{
    if (samples.size() != kClip.frames - first)
        return ::testing::AssertionFailure() << samples.size() << " samples, expected " << kClip.frames - first;
    const FrameFormat delivered = orvane_test::SplitterFormat(kClip.format);
    for (uint32_t i = 0; i < samples.size(); ++i) {
        std::vector<uint8_t> expected = orvane_test::SplitterFrame(kClip.format, first + i);
        if (inverted)
            for (uint8_t& b : expected) b = static_cast<uint8_t>(~b);
        ::testing::AssertionResult same = orvane_test::FrameBytesEqual(delivered, first + i, expected, samples[i].bytes);
        if (!same) return same << " (sample " << i << ")";
        // Time stamps count from the position the stream started at.
        if (samples[i].start != i * kAviFrameTime)
            return ::testing::AssertionFailure() << "sample " << i << " starts at " << samples[i].start;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(StateAndSeeking, FramesFlowAgainAfterStopAndSeekToStart)
{
    HostFilter host = HostFilter::Create();
    StreamGraph graph;
    ASSERT_TRUE(graph.Build(kClip, host.filter.Get()));
    ASSERT_HR(S_OK, host.SetPath(InvertPath()));
    orvane_test::GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_TRUE(FramesFrom(0, true, graph.Sink().Samples()));
    FILTER_STATE state = State_Running;
    EXPECT_HR(S_OK, host.filter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);

    graph.Sink().Clear();
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, graph.Graph().GetDuration(&duration));
    ASSERT_HR(S_OK, graph.Graph().SetPositions(0, duration));
    ASSERT_TRUE(SUCCEEDED(graph.Graph().Pause()));
    OAFilterState graphState = State_Stopped;
    EXPECT_HR(S_OK, graph.Graph().GetState(orvane_test::kGraphTimeoutMs, &graphState));
    EXPECT_EQ(State_Paused, graphState);
    EXPECT_HR(S_OK, host.filter->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_TRUE(FramesFrom(0, true, graph.Sink().Samples()));
}

TEST_F(StateAndSeeking, GraphSeeksThroughTheFilter)
{
    HostFilter host = HostFilter::Create();
    StreamGraph graph;
    ASSERT_TRUE(graph.Build(kClip, host.filter.Get()));
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, graph.Graph().GetDuration(&duration));
    EXPECT_EQ(kClip.frames * kAviFrameTime, duration);
    const uint32_t middle = kClip.frames / 2;
    ASSERT_HR(S_OK, graph.Graph().SetPositions(middle * kAviFrameTime, duration));
    orvane_test::GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_TRUE(FramesFrom(middle, false, graph.Sink().Samples()));
}

}  // namespace
}  // namespace filter_test
