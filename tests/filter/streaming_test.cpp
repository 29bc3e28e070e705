/*
 * Streaming in Wine's graph: every frame of a clip goes through the filter
 * and arrives with the same length, time stamps, media times and flags as it
 * arrives without the filter; with no plug-in its bytes are the same too, and
 * with a plug-in set after connecting every pixel is as the plug-in leaves it
 * (inverted; inverted by one that touches the byte after the frame; keyed by
 * one that takes only 32-bit frames, which gets them converted), while the
 * filler bytes of padded rows arrive as the source sent them (the plug-in gets
 * the rows packed). End of stream reaches the sink.
 *
 * Each clip is played twice, once straight into the capture (the reference:
 * what the source delivers) and once through the filter.
 */
#include <evcode.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "filter_fixture.h"
#include "stream_run.h"

namespace filter_test {
namespace {

using orvane_test::CapturedSample;

// PastFrame: inverts, touching the byte after each frame. Rgb32Only: takes
// only 32-bit frames; run on converted ones it swaps blue and red, and keeps
// green as it is for the opaque pixels it is given.
enum class Effect { None, InvertAll, PastFrame, Rgb32Only };

const char* EffectName(Effect effect)
{
    switch (effect) {
    case Effect::None: return "unprocessed";
    case Effect::InvertAll: return "inverted";
    case Effect::PastFrame: return "inverted_past_the_frame";
    case Effect::Rgb32Only: return "keyed_as_32_bit";
    }
    return "?";
}

std::string EffectPath(Effect effect)
{
    switch (effect) {
    case Effect::InvertAll: return InvertPath();
    case Effect::PastFrame: return PastFramePath();
    default: return Rgb32OnlyPath();
    }
}

// A frame of `format` as the effect leaves it; the filler as it was.
std::vector<uint8_t> Processed(const orvane_test::FrameFormat& format, std::vector<uint8_t> frame, Effect effect)
{
    if (effect == Effect::InvertAll || effect == Effect::PastFrame) return PixelsXored(format, frame, 0xFF);
    if (effect != Effect::Rgb32Only) return frame;
    const size_t stride = orvane_test::RowStride(format.width), width = static_cast<size_t>(format.width);
    for (size_t row = 0; (row + 1) * stride <= frame.size(); ++row)
        for (size_t x = 0; x < width; ++x) std::swap(frame[row * stride + 3 * x], frame[row * stride + 3 * x + 2]);
    return frame;
}

void PrintTo(Effect effect, std::ostream* out)
{
    *out << EffectName(effect);
}

// Wine's splitter delivers bottom-up frames only; the push source gives the
// top-down ones (on Windows the splitter delivers a top-down file as it is).
// Wine's splitter also leaves the filler bytes at the end of each row as the
// buffer held them (zeros in fresh memory, stale bytes in a reused buffer), so
// on Wine the filler is compared only for the push source, which writes it;
// Windows' splitter delivers the file's rows, filler included.
//
// Width 0 does not stream: the filter then asks for buffers of 0 bytes, which
// the memory allocator refuses to commit (VFW_E_SIZENOTSET; Windows' does the
// same), so the graph cannot run. On Wine the AVI splitter also never
// finishes with such a file, and after that failed Run releasing the graph
// does not return. The width-0 proposal and request are checked on the pins
// (media_types_test.cpp).
const StreamCase kStreams[] = {
    {"avi_bottom_up_320x240", SourceKind::AviFile, {320, 240}, 10},
    {"avi_padded_321x240", SourceKind::AviFile, {321, 240}, 10},
    {"push_top_down_320x240", SourceKind::PushSource, {320, -240}, 10},
    {"push_padded_321x240", SourceKind::PushSource, {321, 240}, 10},
    {"push_padded_top_down_321x240", SourceKind::PushSource, {321, -240}, 10},
};

class Streaming : public FilterTest, public ::testing::WithParamInterface<std::tuple<StreamCase, Effect>> {};

::testing::AssertionResult PlayClip(const StreamCase& c, const HostFilter* host, Effect effect,
                                    std::vector<CapturedSample>* samples)
{
    StreamGraph graph;
    ::testing::AssertionResult built = graph.Build(c, host ? host->filter.Get() : nullptr);
    if (!built) return built;
    // Set once every pin is connected, as a user would on a built graph.
    if (effect != Effect::None && FAILED(host->SetPath(EffectPath(effect))))
        return ::testing::AssertionFailure() << "SetPluginPath failed";
    orvane_test::GraphEvent ending;
    ::testing::AssertionResult ran = graph.RunToEnd(&ending);
    if (!ran) return ran;
    if (ending.code != EC_COMPLETE)
        return ::testing::AssertionFailure() << "the stream ended with event " << ending.code << ", "
                                             << HexResult(static_cast<HRESULT>(ending.param1));
    *samples = graph.Sink().Samples();
    return ::testing::AssertionSuccess();
}


// The frame with its filler bytes cleared, for comparing pixels alone.
std::vector<uint8_t> PixelsOnly(const orvane_test::FrameFormat& format, std::vector<uint8_t> bytes)
{
    const size_t stride = orvane_test::RowStride(format.width), pixels = 3u * static_cast<size_t>(format.width);
    for (size_t row = 0; (row + 1) * stride <= bytes.size(); ++row)
        std::fill(bytes.begin() + row * stride + pixels, bytes.begin() + (row + 1) * stride, uint8_t{0});
    return bytes;
}

TEST_P(Streaming, EveryFrameArrivesWithItsTimesAndFlags)
{
    const StreamCase& c = std::get<0>(GetParam());
    const Effect effect = std::get<1>(GetParam());
    std::vector<CapturedSample> reference, output;
    ASSERT_TRUE(PlayClip(c, nullptr, Effect::None, &reference));
    ASSERT_EQ(c.frames, reference.size());
    {
        HostFilter host = HostFilter::Create();
        ASSERT_TRUE(PlayClip(c, &host, effect, &output));
    }
    ASSERT_EQ(reference.size(), output.size());
    const bool fillerKnown = c.source == SourceKind::PushSource || !orvane_test::RunningOnWine();
    const orvane_test::FrameFormat format =
        c.source == SourceKind::AviFile ? orvane_test::SplitterFormat(c.format) : c.format;
    for (size_t i = 0; i < output.size(); ++i) {
        const std::string context = "sample " + std::to_string(i);
        const CapturedSample& in = reference[i];
        const CapturedSample& out = output[i];
        std::vector<uint8_t> expected = Processed(format, in.bytes, effect);
        std::vector<uint8_t> actual = out.bytes;
        if (!fillerKnown) {
            expected = PixelsOnly(format, expected);
            actual = PixelsOnly(format, actual);
        }
        EXPECT_TRUE(orvane_test::FrameBytesEqual(format, static_cast<uint32_t>(i), expected, actual)) << context;
        EXPECT_EQ(in.actual_length, out.actual_length) << context;
        EXPECT_HR(in.time_result, out.time_result) << context;
        EXPECT_EQ(in.start, out.start) << context;
        EXPECT_EQ(in.stop, out.stop) << context;
        EXPECT_HR(in.media_time_result, out.media_time_result) << context;
        EXPECT_EQ(in.media_start, out.media_start) << context;
        EXPECT_EQ(in.media_stop, out.media_stop) << context;
        EXPECT_HR(in.sync_point, out.sync_point) << context;
        EXPECT_HR(in.preroll, out.preroll) << context;
        EXPECT_HR(in.discontinuity, out.discontinuity) << context;
        EXPECT_EQ(in.media_type.has_value(), out.media_type.has_value()) << context;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, Streaming,
                         ::testing::Combine(::testing::ValuesIn(kStreams),
                                            ::testing::Values(Effect::None, Effect::InvertAll, Effect::PastFrame,
                                                              Effect::Rgb32Only)),
                         [](const ::testing::TestParamInfo<std::tuple<StreamCase, Effect>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    EffectName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace filter_test
