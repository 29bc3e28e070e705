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
    ProbeXorsFrames(log, kXor);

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

}  // namespace
}  // namespace filter_test
