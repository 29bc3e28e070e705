// Samples through the transform filter: bytes, times and flags carried over,
// the output buffer asked for with the input's times and flags, skipped and
// failed samples, other streams, and the input pin's IMemInputPin.
#include <cstring>
#include <string>
#include <vector>

#include "avi_file.h"
#include "graph_clip.h"
#include "kit_avi_chain.h"
#include "kit_chain.h"
#include "kit_fake_sample.h"
#include "kit_test_allocator.h"
#include "kit_test_env.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

using orvane_test::FrameFormat;
using orvane_test::GraphEvent;

// Sends samples through the transform filter and compares what leaves it with what entered. The
// Streaming tests play complete graphs: one clip with and without the filter, or frames whose
// flags and transform results follow a table. The SampleChecks tests hand a fake sample with
// adjustable answers straight to the input pin. In both groups the renderer's captured samples
// show what was delivered, and where a test allocator is offered, its recorded calls show how the
// output buffers were asked for.
class Streaming : public KitTest {};

// Two deliveries of one frame of format. Windows' AVI Splitter hands on the
// file's chunk unchanged, padding included, so the whole buffers compare;
// Wine's leaves the padding at the end of each row as it finds it in the
// buffer the downstream allocator gave it, so there only the pixels do.
::testing::AssertionResult SameFrame(const FrameFormat& format, uint32_t frame, const std::vector<uint8_t>& a,
                                     const std::vector<uint8_t>& b)
{
    if (!orvane_test::RunningOnWine()) return orvane_test::FrameBytesEqual(format, frame, a, b);
    const size_t stride = orvane_test::RowStride(format.width), pixels = 3 * static_cast<size_t>(format.width);
    // Equal sizes of exactly stride times rows keep the row offsets in the loop below inside both
    // buffers.
    if (a.size() != b.size() || a.size() != stride * orvane_test::RowCount(format)) {
        return ::testing::AssertionFailure() << "frame " << frame << ": " << a.size() << " and " << b.size()
                                             << " bytes";
    }
    for (size_t row = 0; row < orvane_test::RowCount(format); ++row) {
        if (std::memcmp(&a[row * stride], &b[row * stride], pixels) != 0) {
            return ::testing::AssertionFailure() << "frame " << frame << ": pixels of buffer row " << row << " differ";
        }
    }
    return ::testing::AssertionSuccess();
}

// Wine's File Source and AVI Splitter feed the filter: what reaches the end
// of the graph is what arrives without the filter in between.
TEST_F(Streaming, AviFramesPassWithTheirTimesAndFlags)
{
    // A row of 320 pixels takes 960 bytes and needs no padding; one of 321 takes 963 and is padded
    // to 964, so the second format brings in the padding that SameFrame deals with.
    for (FrameFormat format : {FrameFormat{320, 240}, FrameFormat{321, 240}}) {
        const std::string path = TestClipPath();
        ASSERT_TRUE(orvane_test::WriteAvi(path, orvane_test::PatternClip(format, 8)));
        orvane_test::ClipRun direct, through;
        // The run without a filter is the reference for every comparison below.
        ASSERT_TRUE(orvane_test::RunClip(path, nullptr, &direct));
        {
            ComPtr<IBaseFilter> transform = Hold(CTestTransform::Create());
            ASSERT_TRUE(orvane_test::RunClip(path, transform.Get(), &through));
        }
        EXPECT_EQ(EC_COMPLETE, through.ending.code);
        // The fixed count matters because two empty runs would otherwise agree with each other.
        ASSERT_EQ(8u, through.samples.size());
        ASSERT_EQ(direct.samples.size(), through.samples.size());
        for (size_t i = 0; i < through.samples.size(); ++i) {
            const orvane_test::CapturedSample &a = direct.samples[i], &b = through.samples[i];
            EXPECT_TRUE(SameFrame(orvane_test::SplitterFormat(format), static_cast<uint32_t>(i), a.bytes, b.bytes));
            // Result codes are compared as well as values, so a sample that has no times in the
            // direct run must arrive without them here too.
            EXPECT_HR(a.time_result, b.time_result) << i;
            EXPECT_EQ(a.start, b.start) << i;
            EXPECT_EQ(a.stop, b.stop) << i;
            EXPECT_HR(a.media_time_result, b.media_time_result) << i;
            EXPECT_EQ(a.media_start, b.media_start) << i;
            EXPECT_EQ(a.media_stop, b.media_stop) << i;
            EXPECT_HR(a.sync_point, b.sync_point) << i;
            EXPECT_HR(a.preroll, b.preroll) << i;
            EXPECT_HR(a.discontinuity, b.discontinuity) << i;
            EXPECT_FALSE(b.media_type.has_value()) << i;
        }
    }
}

TEST_F(Streaming, TopDownFramesFromOurSourceArriveIntact)
{
    // A negative height means rows stored from the top down, and the odd width adds row padding to
    // the case.
    Chain chain({321, -240}, 6);
    ASSERT_HR(S_OK, chain.Build());
    GraphEvent ending;
    ASSERT_TRUE(chain.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    std::vector<orvane_test::CapturedSample> samples = chain.renderer->Samples();
    ASSERT_EQ(6u, samples.size());
    for (uint32_t i = 0; i < samples.size(); ++i) {
        EXPECT_TRUE(orvane_test::IsPatternFrame(chain.format, i, samples[i].bytes));
        EXPECT_HR(S_OK, samples[i].time_result);
        EXPECT_EQ(i * kFrameTime, samples[i].start);
        EXPECT_EQ((i + 1) * kFrameTime, samples[i].stop);
        EXPECT_HR(S_OK, samples[i].sync_point);
        // Only the first sample of the run is expected to carry a discontinuity.
        EXPECT_HR(i == 0 ? S_OK : S_FALSE, samples[i].discontinuity);
        EXPECT_FALSE(samples[i].media_type.has_value());
    }
}

// Frame by frame: the input's sync point and discontinuity, what Transform
// answers, and what the kit asks the output allocator for and delivers.
TEST_F(Streaming, OutputBuffersFollowTheInputAndTheLastTransform)
{
    // The buffer flags depend on earlier rows too. Row 1 is skipped, so row 2 asks with
    // AM_GBF_PREVFRAMESKIPPED; row 2 is delivered, so row 3 asks with AM_GBF_NOTASYNCPOINT alone.
    // Row 5 still carries the skip of row 4, but its discontinuity clears it and its failure does
    // not set it again, so row 6 asks with 0. Upstream sees S_OK for a skipped frame and the error
    // for a failed one.
    struct Frame {
        bool syncPoint, discontinuity;
        HRESULT transform;
        DWORD getBufferFlags;
        bool delivered;
        HRESULT upstreamResult;
    } frames[] = {
        {true, true, S_OK, 0, true, S_OK},
        {false, false, S_FALSE, AM_GBF_NOTASYNCPOINT, false, S_OK},  // skipped
        {true, false, S_OK, AM_GBF_PREVFRAMESKIPPED, true, S_OK},
        {false, false, S_OK, AM_GBF_NOTASYNCPOINT, true, S_OK},
        {true, false, S_FALSE, 0, false, S_OK},                       // skipped again
        {true, true, E_FAIL, AM_GBF_PREVFRAMESKIPPED, false, E_FAIL},  // a discontinuity clears the skip
        {true, false, S_OK, 0, true, S_OK},
    };
    const uint32_t count = sizeof frames / sizeof frames[0];
    Chain chain({320, 240}, count);
    CTestAllocator* allocator = CTestAllocator::Create();
    ASSERT_NE(nullptr, allocator);
    // The pins agree on an allocator while they connect, so it has to be offered before Build.
    chain.renderer->OfferAllocator(allocator);
    // Row 5 fails on purpose; a source that stopped there would not send row 6, and the counts
    // below would fall short.
    chain.source->m_stopOnFailure = false;
    // Both callbacks capture by reference; the table is declared before the chain and so outlives
    // it.
    chain.source->m_onSample = [&](uint32_t i, IMediaSample* sample) {
        sample->SetSyncPoint(frames[i].syncPoint);
        sample->SetDiscontinuity(frames[i].discontinuity);
    };
    chain.transform->m_onTransform = [&](IMediaSample* in, IMediaSample* out) {
        REFERENCE_TIME start, stop;
        in->GetTime(&start, &stop);
        // The start time identifies the row: frame 3 starts at 3 * kFrameTime, and the division
        // gives 3 again.
        const HRESULT answer = frames[start / kFrameTime].transform;
        return answer == S_OK ? CTestTransform::CopyBytes(in, out) : answer;
    };
    ASSERT_HR(S_OK, chain.Build());
    GraphEvent ending;
    ASSERT_TRUE(chain.RunToEnd(&ending));

    std::vector<CTestAllocator::BufferCall> calls = allocator->BufferCalls();
    static_cast<IMemAllocator*>(allocator)->Release();
    std::vector<HRESULT> results = chain.source->DeliverResults();
    std::vector<orvane_test::CapturedSample> samples = chain.renderer->Samples();
    // Skipped and failed frames count here as well, because the output buffer is fetched before
    // Transform gives its answer.
    ASSERT_EQ(count, calls.size());
    ASSERT_EQ(count, results.size());
    size_t delivered = 0;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(frames[i].getBufferFlags, calls[i].flags) << i;
        EXPECT_TRUE(calls[i].hasStart && calls[i].hasStop) << i;
        EXPECT_EQ(i * kFrameTime, calls[i].start) << i;
        EXPECT_EQ((i + 1) * kFrameTime, calls[i].stop) << i;
        EXPECT_HR(frames[i].upstreamResult, results[i]) << i;
        if (!frames[i].delivered) continue;
        ASSERT_LT(delivered, samples.size());
        // Delivered samples have an index of their own: rows 0, 2, 3 and 6 arrive, so row 6 is
        // found at samples[3].
        const orvane_test::CapturedSample& sample = samples[delivered++];
        EXPECT_TRUE(orvane_test::IsPatternFrame(chain.format, i, sample.bytes));
        EXPECT_EQ(i * kFrameTime, sample.start) << i;
        EXPECT_HR(frames[i].syncPoint ? S_OK : S_FALSE, sample.sync_point) << i;
        EXPECT_HR(frames[i].discontinuity ? S_OK : S_FALSE, sample.discontinuity) << i;
    }
    // This catches samples delivered beyond those the table allows.
    EXPECT_EQ(delivered, samples.size());
    size_t qualityChanges = 0;
    // Rows 1 and 4 are both skipped, with deliveries in between, and still only one event may
    // appear.
    for (const GraphEvent& event : chain.graph.Events()) qualityChanges += event.code == EC_QUALITY_CHANGE;
    EXPECT_EQ(1u, qualityChanges) << "one notice however many samples are skipped";
}

// Pin by pin, with samples a graph's allocators do not make.
class SampleChecks : public KitTest {
protected:
    Chain m_chain;
    CFakeSample* m_sample = CFakeSample::Create(320 * 240 * 3);
    CTestAllocator* m_allocator = CTestAllocator::Create();

    void SetUp() override
    {
        ASSERT_NE(nullptr, m_allocator);
        m_chain.renderer->OfferAllocator(m_allocator);
        ASSERT_HR(S_OK, m_chain.ConnectWithoutGraph());
        ASSERT_HR(S_OK, m_chain.renderer->Run(0));
        ASSERT_HR(S_OK, m_chain.transform->Run(0));
        // A start other than zero cannot be mistaken for a time that was left unset.
        m_sample->m_start = 5 * kFrameTime;
        m_sample->m_stop = 6 * kFrameTime;
    }
    ~SampleChecks() override
    {
        static_cast<IMediaSample*>(m_sample)->Release();
        static_cast<IMemAllocator*>(m_allocator)->Release();
    }
    // Asks the pin for IMemInputPin on each call and returns a failure of that query as its own
    // result.
    HRESULT Receive(IMediaSample* sample)
    {
        ComPtr<IMemInputPin> input;
        HRESULT hr = m_chain.TransformIn().As(IID_IMemInputPin, &input);
        return SUCCEEDED(hr) ? input->Receive(sample) : hr;
    }
};

TEST_F(SampleChecks, FailingFlagQueriesReadAsFlagsNotSet)
{
    // These codes are neither S_OK nor S_FALSE, so a filter that only tested for S_FALSE would
    // take the flags as set.
    m_sample->m_syncPoint = E_UNEXPECTED;
    m_sample->m_discontinuity = E_FAIL;
    m_sample->m_preroll = E_FAIL;
    ASSERT_HR(S_OK, Receive(m_sample));
    ASSERT_EQ(1u, m_allocator->BufferCalls().size());
    // A sync point that cannot be read counts as absent, which is why this flag is expected.
    EXPECT_EQ(static_cast<DWORD>(AM_GBF_NOTASYNCPOINT), m_allocator->BufferCalls()[0].flags);
    std::vector<orvane_test::CapturedSample> samples = m_chain.renderer->Samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_HR(S_FALSE, samples[0].sync_point);
    EXPECT_HR(S_FALSE, samples[0].discontinuity);
    EXPECT_EQ(5 * kFrameTime, samples[0].start);
}

TEST_F(SampleChecks, StartTimeWithoutStopTimeStaysThat)
{
    // The same sample goes through with m_hasSample2 off and then on, and both passes must give
    // the same result.
    for (bool sample2 : {false, true}) {
        m_sample->m_hasSample2 = sample2;
        m_sample->m_timeResult = VFW_S_NO_STOP_TIME;
        ASSERT_HR(S_OK, Receive(m_sample));
    }
    std::vector<CTestAllocator::BufferCall> calls = m_allocator->BufferCalls();
    std::vector<orvane_test::CapturedSample> samples = m_chain.renderer->Samples();
    ASSERT_EQ(2u, calls.size());
    ASSERT_EQ(2u, samples.size());
    for (size_t i = 0; i < 2; ++i) {
        // VFW_S_NO_STOP_TIME is a success code, so a check for success alone would pass on a stop
        // time that does not exist.
        EXPECT_TRUE(calls[i].hasStart && !calls[i].hasStop) << i;
        EXPECT_EQ(5 * kFrameTime, calls[i].start);
        EXPECT_HR(VFW_S_NO_STOP_TIME, samples[i].time_result) << i;
        EXPECT_EQ(5 * kFrameTime, samples[i].start);
    }
}

TEST_F(SampleChecks, OtherStreamsPassWithoutTransform)
{
    // The stream id is part of the IMediaSample2 properties; plain IMediaSample has no method for
    // it.
    m_sample->m_hasSample2 = true;
    m_sample->m_streamId = AM_STREAM_CONTROL;
    m_sample->m_buffer[0] = 0x5a;
    ASSERT_HR(S_OK, Receive(m_sample));
    EXPECT_EQ(0, m_chain.transform->Transforms());
    EXPECT_TRUE(m_allocator->BufferCalls().empty()) << "no output buffer for a sample passed on";
    std::vector<orvane_test::CapturedSample> samples = m_chain.renderer->Samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_EQ(0x5a, samples[0].bytes[0]);
}

TEST_F(SampleChecks, ReceiveRefusesWhenStoppedOrWithNowhereToDeliver)
{
    ASSERT_HR(S_OK, m_chain.transform->Stop());
    EXPECT_HR(VFW_E_WRONG_STATE, Receive(m_sample));
    ASSERT_HR(S_OK, m_chain.renderer->Stop());
    ASSERT_HR(S_OK, m_chain.TransformOut()->Disconnect());
    // With the transform running again, its state no longer explains a refusal, which leaves the
    // missing output connection as the cause.
    ASSERT_HR(S_OK, m_chain.transform->Run(0));
    EXPECT_HR(VFW_E_NOT_CONNECTED, Receive(m_sample));
    // The output is still disconnected, so E_POINTER shows that the null check comes before the
    // connection check.
    EXPECT_HR(E_POINTER, Receive(nullptr));
    EXPECT_EQ(0, m_chain.transform->Transforms());
}

TEST_F(SampleChecks, ReceiveMultipleStopsAtTheFirstAnswerOtherThanSOk)
{
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &input));
    IMediaSample* three[3] = {m_sample, m_sample, m_sample};
    // A starting value of -1 shows that the method itself writes the count.
    long processed = -1;
    EXPECT_HR(S_OK, input->ReceiveMultiple(three, 3, &processed));
    EXPECT_EQ(3, processed);
    m_chain.renderer->m_receiveResult = S_FALSE;  // downstream wants no more
    EXPECT_HR(S_FALSE, input->ReceiveMultiple(three, 3, &processed));
    // The sample answered with S_FALSE is not counted as processed, although it was transformed.
    EXPECT_EQ(0, processed);
    // Three transforms come from the first call and one from the second, which gave up after its
    // first sample.
    EXPECT_EQ(4, m_chain.transform->Transforms());
}

TEST_F(SampleChecks, ReceiveCanBlockAsksDownstream)
{
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &input));
    // S_FALSE means that Receive will not block and S_OK that it may; trying both rules out a
    // fixed answer.
    for (HRESULT downstream : {S_FALSE, S_OK}) {
        m_chain.renderer->m_receiveCanBlock = downstream;
        EXPECT_HR(downstream, input->ReceiveCanBlock());
    }
    // The renderer is set to S_FALSE so that the S_OK expected at the end cannot have come from
    // it.
    m_chain.renderer->m_receiveCanBlock = S_FALSE;
    ASSERT_HR(S_OK, m_chain.transform->Stop());
    ASSERT_HR(S_OK, m_chain.renderer->Stop());
    ASSERT_HR(S_OK, m_chain.TransformOut()->Disconnect());
    EXPECT_HR(S_OK, input->ReceiveCanBlock()) << "with nothing downstream it may block";
}

}  // namespace
}  // namespace kit_test
