/*
 * The AVI shapes of tests/support/avi_shape.h checked once against ffmpeg,
 * an independent reader: each readable shape decodes to the frames the
 * tests expect of it, with the known pixels.
 */
#include "avi_shape.h"
#include "case_name.h"
#include "ffmpeg_reader.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <map>

namespace orvane_test {
namespace {

class AviShapeTest : public ::testing::TestWithParam<NamedShape> {};

TEST_P(AviShapeTest, FfmpegReadsTheFramesWeExpect)
{
    const NamedShape& c = GetParam();
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    const std::string path = ScratchDir(std::string("avi_shape_") + c.name) + "clip.avi";
    ASSERT_TRUE(WriteBytes(path, BuildAvi(c.shape)));
    std::map<std::string, std::string> stream;
    ASSERT_TRUE(ProbeVideo(path, &stream));
    EXPECT_EQ(std::to_string(c.shape.format.width), stream["width"]);
    EXPECT_EQ(std::to_string(RowCount(c.shape.format)), stream["height"]);
    EXPECT_EQ(std::to_string(c.frames_read), stream["nb_read_frames"]);
    EXPECT_TRUE(FfmpegShowsPattern(path, c.shape.format, c.frames_read));
}

INSTANTIATE_TEST_SUITE_P(Shapes, AviShapeTest, ::testing::ValuesIn(ReadableShapes()), CaseName());

}  // namespace
}  // namespace orvane_test
