/*
 * The graph harness checked once against the platform's own filters: a
 * written AVI file played File Source (Async) -> AVI Splitter -> Sample
 * Grabber -> Null Renderer arrives frame for frame, byte for byte, with time
 * stamps that follow the file's frame rate, and a seek starts at the frame asked for.
 */
#include "case_name.h"
#include "avi_file.h"
#include "com_init.h"
#include "frames.h"
#include "graph_clip.h"
#include "hresult_checks.h"
#include "kit_video_types.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <evcode.h>
#include <uuids.h>

#include <cmath>
#include <ostream>

namespace orvane_test {
namespace {

struct ClipCase {
    const char* name;
    FrameFormat format;
    uint32_t frames;
    uint32_t rate;
    uint32_t scale;
};

void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.name;
}

// 25 fps has whole frame durations; 30000/1001 does not, so its time stamps
// show the rounding. The top-down file shows Wine's turned-around rows.
const ClipCase kClips[] = {
    {"bottom_up_320x240", {320, 240}, 10, 25, 1},
    {"padded_321x240", {321, 240}, 10, 30000, 1001},
    {"padded_top_down_321x240", {321, -240}, 6, 30000, 1001},
};

// Exact frame times in 100 ns units, for comparisons that allow rounding.
double ExactTime(uint32_t frame, const ClipCase& c)
{
    return static_cast<double>(frame) * c.scale * 1e7 / c.rate;
}

class GraphClipTest : public ::testing::TestWithParam<ClipCase> {
protected:
    ComInit m_com;
};

TEST_P(GraphClipTest, DeliversEveryFrameAsWritten)
{
    const ClipCase& c = GetParam();
    ASSERT_HR(S_OK, m_com.Result());
    const std::string path = ScratchDir(std::string("graph_") + c.name) + "clip.avi";
    ASSERT_TRUE(WriteAvi(path, PatternClip(c.format, c.frames, c.rate, c.scale)));

    ClipRun run;
    ASSERT_TRUE(RunClip(path, nullptr, &run));
    EXPECT_EQ(EC_COMPLETE, run.ending.code);

    const FrameFormat delivered = SplitterFormat(c.format);
    const AM_MEDIA_TYPE& type = run.type;
    EXPECT_TRUE(type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB24);
    const VIDEOINFOHEADER* info = kit_test::VideoHeader(type);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(delivered.width, info->bmiHeader.biWidth);
    EXPECT_EQ(delivered.height, info->bmiHeader.biHeight);
    EXPECT_EQ(24, info->bmiHeader.biBitCount);
    EXPECT_NEAR(ExactTime(1, c), static_cast<double>(info->AvgTimePerFrame), 1.0);

    ASSERT_EQ(c.frames, run.samples.size());
    for (uint32_t i = 0; i < c.frames; ++i) {
        const CapturedSample& sample = run.samples[i];
        const std::string context = "frame " + std::to_string(i);
        EXPECT_EQ(static_cast<long>(ImageSize(c.format)), sample.actual_length) << context;
        // Windows hands on the file's chunk as written; SplitterFrame also
        // knows Wine's bottom-up rows and zero padding.
        EXPECT_TRUE(FrameBytesEqual(delivered, i, SplitterFrame(c.format, i), sample.bytes)) << context;
        // Every frame is a key frame in the index.
        EXPECT_HR(S_OK, sample.sync_point) << context;
        EXPECT_HR(S_OK, sample.time_result) << context;
        // Start times within a unit of the exact ones; a stop one frame after
        // its start (Wine adds the rounded-down frame duration to the start).
        EXPECT_NEAR(ExactTime(i, c), static_cast<double>(sample.start), 1.0) << context;
        EXPECT_NEAR(ExactTime(1, c), static_cast<double>(sample.stop - sample.start), 1.0) << context;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, GraphClipTest, ::testing::ValuesIn(kClips),
                         orvane_test::CaseName());

TEST(GraphClip, SeekStartsAtTheFrameAskedFor)
{
    ComInit com;
    ASSERT_HR(S_OK, com.Result());
    const FrameFormat format{320, 240};
    const std::string path = ScratchDir("graph_seek") + "clip.avi";
    ASSERT_TRUE(WriteAvi(path, PatternClip(format, 10, 25)));

    ClipGraph clip;
    ASSERT_TRUE(clip.Build(path));
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, clip.Graph().GetDuration(&duration));
    EXPECT_EQ(10 * 400000, duration);
    ASSERT_HR(S_OK, clip.Graph().SetPositions(4 * 400000, duration));
    GraphEvent ending;
    ASSERT_TRUE(clip.RunToEnd(&ending));
    EXPECT_EQ(EC_COMPLETE, ending.code);

    const std::vector<CapturedSample> samples = clip.Sink().Samples();
    ASSERT_EQ(6u, samples.size());
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(FrameBytesEqual(format, 4 + i, SplitterFrame(format, 4 + i), samples[i].bytes));
        // Time stamps count from the new start position.
        EXPECT_EQ(i * 400000, samples[i].start);
    }
}

}  // namespace
}  // namespace orvane_test
