/*
 * Buffers the filter does not own, in Wine's graph.
 *
 * A source that declares its allocator read-only (as a tee does, whose every
 * buffer also goes to a second branch) gets each buffer back exactly as it
 * sent it, while the frames downstream are processed; the plug-in then works
 * on the output buffer, still one copy. An input the filter may write is
 * processed in place (the input buffer holds the processed frame) only when
 * its buffers leave the slack plug-ins may touch after a frame; padded rows
 * are packed from the input and unpacked into the output.
 *
 * Buffers that end where an inaccessible page begins, the source's or the
 * renderer's, through a plug-in that moves 3-byte pixels 4 bytes at a time
 * and so touches the byte after the frame: the filter asks for its output
 * buffers with the slack and works in place only where there is some, so
 * every frame arrives inverted, nothing faults, and samples still carry one
 * frame.
 */
#include <evcode.h>

#include "case_name.h"
#include "filter_fixture.h"
#include "graph_capture.h"
#include "graph_clip.h"
#include "guarded_allocator.h"
#include "kit_capture_renderer.h"
#include "kit_test_env.h"

namespace filter_test {
namespace {

constexpr uint8_t kXor = 0x5A;
constexpr uint32_t kFrames = 4;
constexpr long kSlack = 64;  // what the filter leaves plug-ins after a frame

struct BufferCase {
    const char* name;
    orvane_test::FrameFormat format;
    bool readOnly;
    long extraBytes;      // the source's buffers beyond one frame
    bool inputRewritten;  // the source finds its buffers changed after delivery
};

const BufferCase kBuffers[] = {
    {"read_only", {64, 48}, true, kSlack, false},
    {"read_only_top_down", {64, -48}, true, kSlack, false},
    {"read_only_padded", {33, 24}, true, kSlack, false},
    {"writable", {64, 48}, false, kSlack, true},
    {"writable_without_slack", {64, 48}, false, 0, false},
    {"writable_one_byte_short_of_the_slack", {64, 48}, false, kSlack - 1, false},
    {"writable_padded", {33, 24}, false, kSlack, false},
};

void PrintTo(const BufferCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedBuffers : public FilterTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(SharedBuffers, UpstreamBuffersComeBackAsTheyWentWhenReadOnly)
{
    const BufferCase& c = GetParam();
    orvane_test::ProbeLog log;
    ProbeXorsFrames(log, kXor);

    std::vector<orvane_test::CapturedSample> samples;
    std::vector<uint32_t> changed;
    {
        HostFilter host = HostFilter::Create();
        kit_test::CTestSource* raw = nullptr;
        ComPtr<IBaseFilter> source = PushSource(c.format, kFrames, &raw);
        raw->m_readOnlyBuffers = c.readOnly;
        raw->m_checkReturnedBuffers = true;
        raw->m_extraBufferBytes = c.extraBytes;
        orvane_test::TestGraph graph;
        orvane_test::CaptureSink sink;
        ASSERT_HR(S_OK, graph.Create());
        ASSERT_HR(S_OK, graph.AddFilter(source.Get(), L"Push Source"));
        ASSERT_TRUE(orvane_test::FinishChain(graph, source.Get(), "the push source", host.filter.Get(), L"Orvane",
                                             &sink));
        ASSERT_HR(S_OK, host.SetPath(ProbePath()));

        orvane_test::GraphEvent ending;
        ASSERT_TRUE(orvane_test::RunToEnd(graph, sink, &ending));
        EXPECT_EQ(EC_COMPLETE, ending.code);
        samples = sink.Samples();
        changed = raw->ChangedFrames();
    }
    EXPECT_EQ(c.inputRewritten ? kFrames : 0u, changed.size());
    EXPECT_TRUE(ProbeXoredEveryFrame(c.format, kXor, samples, log.Calls(), kFrames));
}

INSTANTIATE_TEST_SUITE_P(Buffers, SharedBuffers, ::testing::ValuesIn(kBuffers), orvane_test::CaseName());

struct PageEndCase {
    const char* name;
    orvane_test::FrameFormat format;
    bool sourceGuarded;    // the source's buffers, one frame each, end at a page
    bool rendererGuarded;  // the renderer's allocator's buffers end at a page
};

const PageEndCase kPageEnds[] = {
    {"source", {64, 48}, true, false},
    {"renderer", {64, 48}, false, true},
    // 1024 pixels of 3 bytes, 4 rows: the frame is 3 whole pages.
    {"both_whole_pages", {1024, 4}, true, true},
    {"both_top_down", {64, -48}, true, true},
    {"both_padded", {33, 24}, true, true},
};

void PrintTo(const PageEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageEnds : public FilterTest, public ::testing::WithParamInterface<PageEndCase> {};

TEST_P(PageEnds, APluginTouchingTheByteAfterTheFrameRunsOnEveryFrame)
{
    const PageEndCase& c = GetParam();
    std::vector<orvane_test::CapturedSample> samples;
    std::vector<uint32_t> changed;
    {
        HostFilter host = HostFilter::Create();
        kit_test::CTestSource* source = nullptr;
        ComPtr<IBaseFilter> sourceRef = PushSource(c.format, kFrames, &source);
        source->m_checkReturnedBuffers = true;
        ComPtr<IBaseFilter> rendererRef = kit_test::Hold(kit_test::CCaptureRenderer::Create());
        auto* renderer = static_cast<kit_test::CCaptureRenderer*>(rendererRef.Get());
        if (c.sourceGuarded) source->UseAllocator(ComPtr<IMemAllocator>::Adopt(kit_test::CGuardedAllocator::Create()).Get());
        if (c.rendererGuarded)
            renderer->OfferAllocator(ComPtr<IMemAllocator>::Adopt(kit_test::CGuardedAllocator::Create()).Get());
        orvane_test::TestGraph graph;
        ASSERT_TRUE(ConnectInput(graph, sourceRef.Get(), host));
        ASSERT_HR(S_OK, graph.AddFilter(rendererRef.Get(), L"Capture"));
        ASSERT_HR(S_OK, graph.Connect(host.filter.Get(), rendererRef.Get()));
        ASSERT_HR(S_OK, graph.RemoveClock());
        ASSERT_HR(S_OK, host.SetPath(PastFramePath()));

        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        orvane_test::GraphEvent ending;
        ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
        EXPECT_EQ(EC_COMPLETE, ending.code);
        graph.Stop();
        samples = renderer->Samples();
        changed = source->ChangedFrames();
    }
    ASSERT_EQ(kFrames, samples.size());
    const long frameBytes = static_cast<long>(orvane_test::ImageSize(c.format));
    for (uint32_t i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> expected = PixelsXored(c.format, orvane_test::MakeFrame(c.format, i), 0xFF);
        EXPECT_TRUE(orvane_test::FrameBytesEqual(c.format, i, expected, samples[i].bytes)) << "frame " << i;
        EXPECT_EQ(frameBytes, samples[i].actual_length) << "frame " << i;
        EXPECT_EQ(frameBytes + kSlack, samples[i].size) << "frame " << i;
    }
    // No slack in the source's buffers: the frames were processed in the renderer's.
    EXPECT_TRUE(changed.empty());
}

INSTANTIATE_TEST_SUITE_P(Buffers, PageEnds, ::testing::ValuesIn(kPageEnds), orvane_test::CaseName());

}  // namespace
}  // namespace filter_test
