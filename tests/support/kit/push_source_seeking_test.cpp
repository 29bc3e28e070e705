/*
 * The kit's push source seeks as the graph asks: through Wine's graph and the
 * kit's renderer (which passes seeking upstream), a seek while stopped starts
 * the next run at the frame asked for, a stop position ends it early, and a
 * seek while paused flushes and streams on from the new frame, time stamps
 * counting from there. It answers its positions while the graph stops it,
 * as renderers ask for them at the end of the stream.
 */
#include <evcode.h>

#include <memory>
#include <ostream>
#include <vector>

#include "case_name.h"
#include "graph_manager.h"
#include "test_thread.h"
#include "kit_capture_renderer.h"
#include "kit_direct_chain.h"
#include "kit_test_env.h"
#include "kit_test_source.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

constexpr uint32_t kFrames = 8;
const orvane_test::FrameFormat kFormat = {32, 24};

struct SeekCase {
    const char* name;
    bool whilePaused;  // seek after the graph paused and streaming began, else while stopped
    uint32_t start;    // frame to seek to
    uint32_t stop;     // stop position, in frames
};

void PrintTo(const SeekCase& c, std::ostream* out)
{
    *out << c.name;
}

class PushSourceSeeking : public KitTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(PushSourceSeeking, RunStreamsFromTheStartPositionToTheStop)
{
    const SeekCase& c = GetParam();
    DirectChain chain(kFormat, kFrames);
    ASSERT_TRUE(chain.Build()) << c.name;
    CTestSource* const source = chain.source;
    CCaptureRenderer* const renderer = chain.renderer;
    orvane_test::TestGraph& graph = chain.graph;
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, graph.GetDuration(&duration)) << c.name;
    EXPECT_EQ(kFrames * kFrameTime, duration) << c.name;

    if (c.whilePaused) {
        ASSERT_TRUE(SUCCEEDED(graph.Pause())) << c.name;
        ASSERT_TRUE(source->WaitUntilDone(orvane_test::kGraphTimeoutMs)) << c.name << ": the first stream never ended";
    }
    const size_t before = renderer->SampleCount();
    ASSERT_HR(S_OK, graph.SetPositions(c.start * kFrameTime, c.stop * kFrameTime)) << c.name;
    ASSERT_TRUE(SUCCEEDED(graph.Run())) << c.name;
    orvane_test::GraphEvent ending;
    ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending)) << c.name;
    EXPECT_EQ(EC_COMPLETE, ending.code) << c.name;
    ASSERT_HR(S_OK, graph.Stop()) << c.name;

    const std::vector<orvane_test::CapturedSample> all = renderer->Samples();
    ASSERT_LE(before, all.size()) << c.name;
    const std::vector<orvane_test::CapturedSample> samples(all.begin() + before, all.end());
    ASSERT_EQ(c.stop - c.start, samples.size()) << c.name;
    for (uint32_t i = 0; i < samples.size(); ++i) {
        EXPECT_TRUE(orvane_test::IsPatternFrame(kFormat, c.start + i, samples[i].bytes)) << c.name << ": sample " << i;
        EXPECT_EQ(i * kFrameTime, samples[i].start) << c.name << ": sample " << i;
        EXPECT_EQ(i == 0 ? S_OK : S_FALSE, samples[i].discontinuity) << c.name << ": sample " << i;
    }
    // A seek while streaming flushes downstream and starts a new segment there.
    EXPECT_EQ(c.whilePaused ? 1 : 0, renderer->m_cEndFlush) << c.name;
    if (c.whilePaused) {
        EXPECT_EQ(c.start * kFrameTime, renderer->m_segmentStart) << c.name;
        EXPECT_EQ(c.stop * kFrameTime, renderer->m_segmentStop) << c.name;
    }
}

const SeekCase kSeekCases[] = {
    {"stopped_to_a_later_frame", false, 3, kFrames},
    {"stopped_with_an_earlier_stop", false, 2, 5},
    {"paused_after_the_stream_ended", true, 4, kFrames},
    {"paused_back_to_the_start", true, 0, 6},
};

INSTANTIATE_TEST_SUITE_P(Cases, PushSourceSeeking, ::testing::ValuesIn(kSeekCases), orvane_test::CaseName());

class PushSourceStop : public KitTest {};

// A renderer takes the stream's stop position as its own at the end of the
// stream, asking upstream on the streaming thread (Wine's renderers do, after
// they have sent EC_COMPLETE), so the graph may stop the source meanwhile:
// the stop holds the source's lock while it waits for that thread, and the
// answer must not wait for the lock.
TEST_F(PushSourceStop, AnswersItsStopPositionWhileTheGraphStopsIt)
{
    DirectChain chain(kFormat, kFrames);
    ASSERT_TRUE(chain.Build());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, AsPin(chain.source->Output()).As(IID_IMediaSeeking, &seeking));
    HANDLE stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HRESULT answer = E_PENDING;
    LONGLONG stop = 0;
    bool stopSeen = false, answeredInTime = false;
    chain.source->m_onStopping = [stopping] { SetEvent(stopping); };
    // The question goes on a thread of its own, so a source that waits for its
    // lock fails this test instead of hanging it: the streaming thread goes on
    // after the wait, and the stop, then the question, can end.
    std::unique_ptr<orvane_test::TestThread> asker;
    chain.renderer->m_onEndOfStream = [&] {
        stopSeen = WaitForSingleObject(stopping, orvane_test::kGraphTimeoutMs) == WAIT_OBJECT_0;
        asker = std::make_unique<orvane_test::TestThread>([&] {
            answer = seeking->GetStopPosition(&stop);
            SetEvent(answered);
        });
        answeredInTime = WaitForSingleObject(answered, orvane_test::kGraphTimeoutMs) == WAIT_OBJECT_0;
    };

    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    orvane_test::GraphEvent ending;
    ASSERT_HR(S_OK, chain.graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_HR(S_OK, chain.graph.Stop());
    asker.reset();
    CloseHandle(stopping);
    CloseHandle(answered);
    EXPECT_TRUE(stopSeen) << "the graph's stop never reached the source";
    EXPECT_TRUE(answeredInTime) << "GetStopPosition waited for the stop";
    EXPECT_HR(S_OK, answer);
    EXPECT_EQ(kFrames * kFrameTime, stop);
}

}  // namespace
}  // namespace kit_test
