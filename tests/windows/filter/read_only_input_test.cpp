/*
 * Buffers the filter does not own, in Wine's graph: a source that declares
 * its allocator read-only (as a tee does, whose every buffer also goes to a
 * second branch) gets each buffer back exactly as it sent it, while the
 * frames downstream are processed; the plug-in then works on the output
 * buffer, one copy as before. An input the filter may write keeps the
 * in-place order (the input buffer holds the processed frame), except for
 * padded rows, which are packed from the input and unpacked into the output.
 */
#include <evcode.h>

#include "case_name.h"
#include "filter_fixture.h"
#include "graph_capture.h"
#include "graph_clip.h"

namespace filter_test {
namespace {

constexpr uint8_t kXor = 0x5A;
constexpr uint32_t kFrames = 4;

struct BufferCase {
    const char* name;
    orvane_test::FrameFormat format;
    bool readOnly;
    bool inputRewritten;  // the source finds its buffers changed after delivery
};

const BufferCase kBuffers[] = {
    {"read_only", {64, 48}, true, false},
    {"read_only_top_down", {64, -48}, true, false},
    {"read_only_padded", {33, 24}, true, false},
    {"writable", {64, 48}, false, true},
    {"writable_padded", {33, 24}, false, false},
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
    log.Reset();
    orvane_test::ProbeAnswers answers{};
    answers.frameXor = kXor;
    log.SetAnswers(answers);

    std::vector<orvane_test::CapturedSample> samples;
    std::vector<uint32_t> changed;
    {
        HostFilter host = HostFilter::Create();
        kit_test::CTestSource* raw = nullptr;
        ComPtr<IBaseFilter> source = PushSource(c.format, kFrames, &raw);
        raw->m_readOnlyBuffers = c.readOnly;
        raw->m_checkReturnedBuffers = true;
        orvane_test::TestGraph graph;
        orvane_test::CaptureSink sink;
        ASSERT_HR(S_OK, graph.Create());
        ASSERT_HR(S_OK, graph.AddFilter(source.Get(), L"Push Source"));
        ASSERT_TRUE(orvane_test::FinishChain(graph, source.Get(), "the push source", host.filter.Get(), L"Orvane",
                                             &sink));
        ASSERT_HR(S_OK, host.SetPath(ProbePath()));

        const HRESULT run = graph.Run();
        ASSERT_TRUE(SUCCEEDED(run)) << HexResult(run);
        orvane_test::GraphEvent ending;
        ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
        graph.Stop();
        EXPECT_EQ(EC_COMPLETE, ending.code);
        samples = sink.Samples();
        changed = raw->ChangedFrames();
    }
    EXPECT_EQ(c.inputRewritten ? kFrames : 0u, changed.size());
    ASSERT_EQ(kFrames, samples.size());
    for (uint32_t i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> expected = PixelsXored(c.format, orvane_test::MakeFrame(c.format, i), kXor);
        EXPECT_TRUE(orvane_test::FrameBytesEqual(c.format, i, expected, samples[i].bytes)) << "frame " << i;
    }
    EXPECT_TRUE(FramesWentToAnInstanceFor(log.Calls(), GeometryOf(c.format), kFrames));
}

INSTANTIATE_TEST_SUITE_P(Buffers, SharedBuffers, ::testing::ValuesIn(kBuffers), orvane_test::CaseName());

}  // namespace
}  // namespace filter_test
