/*
 * The tool's own source of uncompressed AVI files (tools/orvane/filters/avi_source.h)
 * in the platform's real filter graph, delivering to the kit's capture
 * renderer: every readable shape of file arrives frame by frame as the file
 * holds it (top-down stays top-down), stamped with the stream's times and
 * frame numbers, then ends the stream; a file cut short ends it after its
 * last whole frame; a chunk that is no whole frame stops it with a reason. Also
 * its type, its duration and position through the graph, its allocator, a
 * second run of the same graph, and a renderer that wants no more.
 */
#include "avi_shape.h"
#include "case_name.h"
#include "com_init.h"
#include "graph_manager.h"
#include "hresult_checks.h"
#include "kit_capture_renderer.h"
#include "test_paths.h"

#include "tools/host/adopt_reference.h"
#include "tools/orvane/filters/avi_source.h"

#include <gtest/gtest.h>

namespace orvane_test {
namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Frame n's start in 100 ns units for a rate / scale stream, exact.
REFERENCE_TIME FrameStart(uint64_t n, uint32_t rate, uint32_t scale)
{
    return static_cast<REFERENCE_TIME>(n * scale * 10000000 / rate);
}

// A graph: the source for `bytes` (written to the case's scratch folder) ->
// the kit's capture renderer, connected directly and run without a clock.
class SourceGraph {
public:
    // required_buffers > 0: the renderer asks for that many buffers.
    ::testing::AssertionResult Build(const std::string& name, const std::vector<uint8_t>& bytes,
                                     LONG required_buffers = 0)
    {
        const std::string path = ScratchDir("tools_avi_source_" + name) + "clip.avi";
        ::testing::AssertionResult written = WriteBytes(path, bytes);
        if (!written) return written;
        std::string reason;
        m_source = CAviSource::Open(Wide(path), &reason);
        if (!m_source) return ::testing::AssertionFailure() << "the source refuses the file: " << reason;
        m_renderer = AdoptReference(kit_test::CCaptureRenderer::Create());
        if (required_buffers > 0) {
            m_renderer->m_hasRequirements = true;
            m_renderer->m_requirements.cBuffers = required_buffers;
        }
        HRESULT hr = m_graph.Create();
        if (SUCCEEDED(hr)) hr = m_graph.AddFilter(m_source.Get(), L"Source");
        if (SUCCEEDED(hr)) hr = m_graph.AddFilter(m_renderer.Get(), L"Renderer");
        if (SUCCEEDED(hr)) hr = m_graph.Connect(m_source.Get(), m_renderer.Get());
        if (SUCCEEDED(hr)) hr = m_graph.RemoveClock();
        if (FAILED(hr)) return ::testing::AssertionFailure() << "building the graph failed: " << HexResult(hr);
        return ::testing::AssertionSuccess();
    }

    // Runs to the end of the stream and stops; the event that ended it.
    ::testing::AssertionResult RunToEnd(GraphEvent* ending)
    {
        HRESULT hr = m_graph.Run();
        if (FAILED(hr)) return ::testing::AssertionFailure() << "Run failed: " << HexResult(hr);
        hr = m_graph.WaitForEnd(kGraphTimeoutMs, ending);
        m_graph.Stop();
        if (FAILED(hr)) return ::testing::AssertionFailure() << "no end of stream: " << HexResult(hr);
        return ::testing::AssertionSuccess();
    }

    TestGraph& Graph() { return m_graph; }
    CAviSource* Source() { return m_source.Get(); }
    kit_test::CCaptureRenderer* Renderer() { return m_renderer.Get(); }

private:
    ComInit m_com;  // first in, last out
    TestGraph m_graph;
    Microsoft::WRL::ComPtr<CAviSource> m_source;
    Microsoft::WRL::ComPtr<kit_test::CCaptureRenderer> m_renderer;
};

class SourceShapeTest : public ::testing::TestWithParam<NamedShape> {};

TEST_P(SourceShapeTest, DeliversEveryFrameAsTheFileHoldsIt)
{
    const NamedShape& c = GetParam();
    SourceGraph graph;
    ASSERT_TRUE(graph.Build(c.name, BuildAvi(c.shape)));
    GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code) << c.name;
    EXPECT_EQ(1, graph.Renderer()->m_cEndOfStream) << c.name;
    EXPECT_TRUE(graph.Source()->StreamFailure().empty()) << c.name;

    const std::vector<CapturedSample> samples = graph.Renderer()->Samples();
    ASSERT_EQ(c.frames_read, samples.size()) << c.name;
    const bool timed = c.shape.rate != 0;
    const uint32_t rate = timed ? c.shape.rate : 1000000, scale = timed ? c.shape.scale : c.shape.micro_seconds_per_frame;
    for (uint32_t n = 0; n < samples.size(); ++n) {
        const CapturedSample& s = samples[n];
        EXPECT_TRUE(FrameBytesEqual(c.shape.format, n, MakeFrame(c.shape.format, n), s.bytes)) << c.name;
        EXPECT_EQ(static_cast<long>(ImageSize(c.shape.format)), s.size) << c.name << " frame " << n;
        EXPECT_HR(S_OK, s.time_result) << c.name << " frame " << n;
        EXPECT_EQ(FrameStart(n, rate, scale), s.start) << c.name << " frame " << n;
        EXPECT_EQ(FrameStart(n + 1, rate, scale), s.stop) << c.name << " frame " << n;
        EXPECT_HR(S_OK, s.media_time_result) << c.name << " frame " << n;
        EXPECT_EQ(static_cast<LONGLONG>(n), s.media_start) << c.name << " frame " << n;
        EXPECT_EQ(static_cast<LONGLONG>(n + 1), s.media_stop) << c.name << " frame " << n;
        EXPECT_HR(S_OK, s.sync_point) << c.name << " frame " << n;
        EXPECT_HR(n == 0 ? S_OK : S_FALSE, s.discontinuity) << c.name << " frame " << n;
        EXPECT_HR(S_FALSE, s.preroll) << c.name << " frame " << n;
        EXPECT_FALSE(s.media_type.has_value()) << c.name << " frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SourceShapeTest, ::testing::ValuesIn(ReadableShapes()), CaseName());

// Open hands over the one reference it made: letting go of it frees the
// source, and the file it holds.
TEST(AviSource, IsFreedWithItsLastReference)
{
    ComInit com;
    const LONG before = CBaseObject::ObjectsActive();
    {
        const std::string path = ScratchDir("tools_avi_source_freed") + "clip.avi";
        ASSERT_TRUE(WriteBytes(path, BuildAvi(AviShape{})));
        std::string reason;
        Microsoft::WRL::ComPtr<CAviSource> source = CAviSource::Open(Wide(path), &reason);
        ASSERT_TRUE(source) << reason;
    }
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(AviSource, OffersTheFilesOwnFormat)
{
    AviShape shape;
    shape.format = {33, -7};
    shape.rate = 30000;
    shape.scale = 1001;
    SourceGraph graph;
    ASSERT_TRUE(graph.Build("format", BuildAvi(shape)));
    ComPtr<IPin> pin = FindPin(graph.Source(), PINDIR_OUTPUT);
    ASSERT_TRUE(pin);
    AM_MEDIA_TYPE type = {};
    ASSERT_HR(S_OK, pin->ConnectionMediaType(&type));
    CMediaType connected(type);
    FreeMediaType(type);
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, connected.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, connected.subtype));
    EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, connected.formattype));
    EXPECT_TRUE(connected.bFixedSizeSamples);
    EXPECT_EQ(ImageSize(shape.format), connected.lSampleSize);
    ASSERT_GE(connected.cbFormat, sizeof(VIDEOINFOHEADER));
    const VIDEOINFOHEADER* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    EXPECT_EQ(333667, info->AvgTimePerFrame);  // 1001 / 30000 s, in 100 ns units
    EXPECT_EQ(33, info->bmiHeader.biWidth);
    EXPECT_EQ(-7, info->bmiHeader.biHeight);  // top-down stays top-down
    EXPECT_EQ(24, info->bmiHeader.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), info->bmiHeader.biCompression);
    EXPECT_EQ(ImageSize(shape.format), info->bmiHeader.biSizeImage);
}

// The graph finds the duration through the renderer's pass-through, and the
// position follows the frames delivered.
TEST(AviSource, AnswersDurationAndPosition)
{
    AviShape shape;
    shape.frames = 6;
    shape.rate = 25;
    SourceGraph graph;
    ASSERT_TRUE(graph.Build("seeking", BuildAvi(shape)));
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, graph.Graph().GetDuration(&duration));
    EXPECT_EQ(6 * 400000, duration);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, FindPin(graph.Source(), PINDIR_OUTPUT)->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()));
    LONGLONG current = -1;
    ASSERT_HR(S_OK, seeking->GetCurrentPosition(&current));
    EXPECT_EQ(0, current);
    GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    ASSERT_HR(S_OK, seeking->GetCurrentPosition(&current));
    EXPECT_EQ(duration, current);
    // It does not seek: a new position is refused, no positioning is not.
    LONGLONG start = 400000;
    EXPECT_HR(E_NOTIMPL, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    EXPECT_HR(S_OK, seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_NoPositioning));
}

// Where the source answers otherwise than the kit's media-time seeking: the
// empty format is taken as media time, another rate is not implemented.
TEST(AviSource, TakesFormatNoneAndNoOtherRate)
{
    SourceGraph graph;
    ASSERT_TRUE(graph.Build("own_answers", BuildAvi(AviShape())));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, FindPin(graph.Source(), PINDIR_OUTPUT)->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()));
    struct Case {
        const char* name;
        HRESULT expected;
        HRESULT actual;
    } cases[] = {
        {"SetTimeFormat(NONE)", S_OK, seeking->SetTimeFormat(&TIME_FORMAT_NONE)},
        {"SetTimeFormat(MEDIA_TIME)", S_OK, seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)},
        {"SetTimeFormat(FRAME)", E_INVALIDARG, seeking->SetTimeFormat(&TIME_FORMAT_FRAME)},
        {"SetTimeFormat(null)", E_POINTER, seeking->SetTimeFormat(nullptr)},
        {"SetRate(1)", S_OK, seeking->SetRate(1.0)},
        {"SetRate(2)", E_NOTIMPL, seeking->SetRate(2.0)},
        {"SetRate(0)", E_NOTIMPL, seeking->SetRate(0.0)},
    };
    for (const Case& c : cases) EXPECT_HR(c.expected, c.actual) << c.name;
}

// Stopped and run again, the graph gets the whole file again.
TEST(AviSource, RunsAgainFromTheStartAfterAStop)
{
    AviShape shape;
    shape.frames = 5;
    SourceGraph graph;
    ASSERT_TRUE(graph.Build("again", BuildAvi(shape)));
    GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);
    const std::vector<CapturedSample> samples = graph.Renderer()->Samples();
    ASSERT_EQ(10u, samples.size());
    for (uint32_t n = 0; n < 10; ++n)
        EXPECT_TRUE(IsPatternFrame(shape.format, n % 5, samples[n].bytes)) << "sample " << n;
}

struct OddFrameCase {
    const char* name;
    int32_t extra_bytes;  // frame 3's chunk has this many bytes more than a frame
    const wchar_t* says;  // part of the reason given
};

void PrintTo(const OddFrameCase& c, std::ostream* out) { *out << c.name; }

// 32 x 24 frames: 2304 bytes.
const OddFrameCase kOddFrames[] = {
    {"longer", 4, L"frame 3 has 2308 bytes, not the 2304 of a 32 x 24 frame"},
    {"shorter", -4, L"frame 3 has 2300 bytes, not the 2304 of a 32 x 24 frame"},
    {"empty", -2304, L"frame 3 has 0 bytes, not the 2304 of a 32 x 24 frame"},
};

class SourceOddFrameTest : public ::testing::TestWithParam<OddFrameCase> {};

// A chunk that is no whole frame stops the stream there, with a reason: the
// frames before it are delivered, no end of stream follows.
TEST_P(SourceOddFrameTest, StopsWithAReason)
{
    const OddFrameCase& c = GetParam();
    AviShape shape;
    shape.odd_frame = 3;
    shape.odd_frame_bytes = c.extra_bytes;
    SourceGraph graph;
    ASSERT_TRUE(graph.Build(c.name, BuildAvi(shape)));
    GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(EC_ERRORABORT, ending.code) << c.name;
    EXPECT_HR(VFW_E_INVALID_FILE_FORMAT, static_cast<HRESULT>(ending.param1)) << c.name;
    EXPECT_EQ(3u, graph.Renderer()->SampleCount()) << c.name;
    EXPECT_EQ(0, graph.Renderer()->m_cEndOfStream) << c.name;
    const std::wstring failure = graph.Source()->StreamFailure();
    EXPECT_NE(std::wstring::npos, failure.find(c.says)) << c.name << ": " << std::string(failure.begin(), failure.end());
}

INSTANTIATE_TEST_SUITE_P(Chunks, SourceOddFrameTest, ::testing::ValuesIn(kOddFrames), CaseName());

struct RefusalCase {
    const char* name;
    HRESULT receive;     // what the renderer answers every sample
    long ending;         // the event that ends the stream
    LONG end_of_stream;  // end-of-stream notices the renderer gets
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// A renderer that wants no more (S_FALSE) ends the stream; one that fails
// makes the source tell the graph, which would otherwise wait for ever.
const RefusalCase kRefusals[] = {
    {"wants_no_more", S_FALSE, EC_COMPLETE, 1},
    {"fails", E_FAIL, EC_ERRORABORT, 0},
};

class SourceRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SourceRefusalTest, EndsTheStreamAtTheFirstRefusal)
{
    const RefusalCase& c = GetParam();
    SourceGraph graph;
    ASSERT_TRUE(graph.Build(c.name, BuildAvi(AviShape())));
    graph.Renderer()->m_receiveResult = c.receive;
    GraphEvent ending;
    ASSERT_TRUE(graph.RunToEnd(&ending));
    EXPECT_EQ(c.ending, ending.code) << c.name;
    if (c.ending == EC_ERRORABORT) {
        EXPECT_HR(c.receive, static_cast<HRESULT>(ending.param1)) << c.name;
    }
    EXPECT_EQ(1u, graph.Renderer()->SampleCount()) << c.name;
    EXPECT_EQ(c.end_of_stream, graph.Renderer()->m_cEndOfStream) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Renderers, SourceRefusalTest, ::testing::ValuesIn(kRefusals), CaseName());

// Our own allocator, whatever the renderer would hand out, with as many
// buffers as the renderer asks for.
TEST(AviSource, UsesItsOwnAllocatorWithTheBuffersAskedFor)
{
    SourceGraph graph;
    ASSERT_TRUE(graph.Build("allocator_choice", BuildAvi(AviShape())));
    ASSERT_EQ(1u, graph.Renderer()->m_notifiedAllocators.size());
    IMemAllocator* notified = graph.Renderer()->m_notifiedAllocators[0];
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_HR(S_OK, notified->GetProperties(&props));
    EXPECT_EQ(1, props.cBuffers);
    EXPECT_EQ(static_cast<long>(ImageSize(AviShape().format)), props.cbBuffer);

    SourceGraph asking;
    ASSERT_TRUE(asking.Build("allocator_count", BuildAvi(AviShape()), 4));
    ASSERT_EQ(1u, asking.Renderer()->m_notifiedAllocators.size());
    ASSERT_HR(S_OK, asking.Renderer()->m_notifiedAllocators[0]->GetProperties(&props));
    EXPECT_EQ(4, props.cBuffers);
}

TEST(AviSource, RefusesWhatThePlatformShouldRead)
{
    AviShape shape;
    shape.compression = 0x47504A4D;  // MJPG
    const std::string path = ScratchDir("tools_avi_source_refused") + "clip.avi";
    ASSERT_TRUE(WriteBytes(path, BuildAvi(shape)));
    std::string reason;
    EXPECT_FALSE(CAviSource::Open(Wide(path), &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(CAviSource::Open(Wide(ScratchDir("tools_avi_source_missing") + "none.avi"), &reason));
}

}  // namespace
}  // namespace orvane_test
