/*
 * Concurrency: while Wine's graph streams frames through the probe, another
 * thread replaces the plug-in and sets a parameter over and over. No call may
 * reach an instance that is not live (the probe flags it), every frame comes
 * out either untouched or processed as a whole, and the stream completes.
 */
#include <evcode.h>

#include <atomic>
#include <mutex>

#include "com_init.h"
#include "filter_fixture.h"
#include "probe_log.h"
#include "stream_run.h"
#include "test_lock.h"
#include "test_thread.h"

namespace filter_test {
namespace {

class Concurrency : public FilterTest {};

constexpr uint8_t kXor = 0x5A;

TEST_F(Concurrency, PluginReplacedWhileFramesFlow)
{
    orvane_test::ProbeLog log;
    log.Reset();
    orvane_test::ProbeAnswers answers{};
    answers.frameXor = kXor;
    answers.AddParameter("Amount\0\0\0\0\0\0\0\0\0", 0.0f, 0.0f);
    log.SetAnswers(answers);

    // 64 pixels a row: no padding, so the probe's XOR covers every byte.
    const StreamCase clip = {"concurrency", SourceKind::PushSource, {64, -48}, 200};
    HostFilter host = HostFilter::Create();
    StreamGraph graph;
    ASSERT_TRUE(graph.Build(clip, host.filter.Get()));
    ASSERT_HR(S_OK, host.SetPath(ProbePath()));

    // The source holds each frame back until the other thread has replaced
    // the plug-in once for every two frames sent, so the replacements go on
    // from the first frame to the last. (The last frame waits for round
    // (frames - 1) / 2; the stream may end before the next round does.)
    orvane_test::TestLock progressLock;
    orvane_test::TestCondition progressed;
    std::atomic<unsigned> rounds{0};
    std::atomic<bool> controlDone{false};
    std::atomic<uint32_t> framesSentEarly{0};
    graph.PushSourceFilter()->m_onSample = [&](uint32_t frame, IMediaSample*) {
        std::lock_guard<orvane_test::TestLock> hold(progressLock);
        progressed.Wait(progressLock, orvane_test::kGraphTimeoutMs,
                        [&] { return rounds >= frame / 2 || controlDone; });
        if (rounds < frame / 2) ++framesSentEarly;
    };

    std::atomic<bool> streamEnded{false};
    // No cap on the rounds: each load of a module gives back what it takes,
    // so a process may replace its plug-in any number of times.
    orvane_test::TestThread control([&] {
        orvane_test::ComInit com;
        const std::string probe = ProbePath();
        do {
            host.SetPath(probe);
            host.params->LoadPlugin(probe.c_str());
            host.params->SetParameter(0, 0.5f);
            std::lock_guard<orvane_test::TestLock> hold(progressLock);
            ++rounds;
            progressed.NotifyAll();
        } while (!streamEnded);
        std::lock_guard<orvane_test::TestLock> hold(progressLock);
        controlDone = true;
        progressed.NotifyAll();
    });
    orvane_test::GraphEvent ending;
    const ::testing::AssertionResult ran = graph.RunToEnd(&ending);
    streamEnded = true;
    control.Join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(EC_COMPLETE, ending.code);
    EXPECT_EQ(0u, framesSentEarly.load()) << "frames went before the plug-in was replaced for them";
    EXPECT_EQ(0u, log.FlaggedCount());

    const std::vector<orvane_test::CapturedSample> samples = graph.Sink().Samples();
    ASSERT_EQ(clip.frames, samples.size());
    uint32_t processedFrames = 0;
    for (uint32_t i = 0; i < clip.frames; ++i) {
        const std::vector<uint8_t> original = orvane_test::MakeFrame(clip.format, i);
        std::vector<uint8_t> processed = original;
        for (uint8_t& b : processed) b ^= kXor;
        if (samples[i].bytes == processed) ++processedFrames;
        else EXPECT_TRUE(samples[i].bytes == original) << "frame " << i << " neither untouched nor processed whole";
    }
    // The probe did run on the stream, so the check above saw its work.
    EXPECT_LT(0u, processedFrames);
}

}  // namespace
}  // namespace filter_test
