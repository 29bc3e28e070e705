/*
 * The AVI fixture checked once: a written clip reads back with the same header
 * fields and frame bytes, ffmpeg (an independent reader) sees the same size,
 * frame count, rate and pixels, and a damaged file is refused.
 */
#include "case_name.h"
#include "avi_file.h"
#include "ffmpeg_reader.h"
#include "frames.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace orvane_test {
namespace {

// Writes small pattern clips with WriteAvi and checks them with two readers, ReadAvi and ffmpeg.
// The table kClips drives both AviClipTest tests, which build the clip from the case and compare
// header fields and frames with it. The plain AviFile tests cover a zero handler, parameters and
// paths that WriteAvi refuses, and files cut short.
struct ClipCase {
    const char* name;
    FrameFormat format;
    uint32_t frames;
    uint32_t rate;
    uint32_t scale;
    // 1000000 * scale / rate: 30000/1001 gives 33366.67, stored as 33367.
    uint32_t microseconds_per_frame;  // avih, rounded to the nearest
};

// Bottom-up, top-down, rows with a padding byte, NTSC rate, and width 0
// (a valid file whose frame chunks are empty).
const ClipCase kClips[] = {
    {"bottom_up_320x240", {320, 240}, 5, 25, 1, 40000},
    {"top_down_320x240", {320, -240}, 5, 25, 1, 40000},
    {"padded_321x240", {321, 240}, 4, 30000, 1001, 33367},
    {"padded_top_down_321x7", {321, -7}, 3, 30, 1, 33333},
    {"width_0", {0, 16}, 3, 30, 1, 33333},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.name;
}

class AviClipTest : public ::testing::TestWithParam<ClipCase> {
protected:
    // The case name is part of the directory name, so clips of different cases do not overwrite
    // each other.
    std::string Path() { return ScratchDir(std::string("avi_") + GetParam().name) + "clip.avi"; }
};

TEST_P(AviClipTest, ReadsBackAsWritten)
{
    const ClipCase& c = GetParam();
    const std::string path = Path();
    ASSERT_TRUE(WriteAvi(path, PatternClip(c.format, c.frames, c.rate, c.scale)));

    AviFile file;
    ASSERT_TRUE(ReadAvi(path, &file));
    const uint32_t rows = RowCount(c.format);
    EXPECT_EQ(c.frames, file.main.dwTotalFrames);
    EXPECT_EQ(1u, file.main.dwStreams);
    EXPECT_EQ(kAviHasIndex, file.main.dwFlags & kAviHasIndex);
    EXPECT_EQ(static_cast<uint32_t>(c.format.width), file.main.dwWidth);
    // avih carries the number of rows, while biHeight below keeps the sign: the top-down 321x7
    // case gives 7 here and -7 there.
    EXPECT_EQ(rows, file.main.dwHeight);
    EXPECT_EQ(c.microseconds_per_frame, file.main.dwMicroSecPerFrame);
    EXPECT_EQ(FourCC("vids"), file.stream.fccType);
    // PatternClip does not set the handler, so this is the default of AviShape.
    EXPECT_EQ(FourCC("DIB "), file.stream.fccHandler);
    EXPECT_EQ(c.rate, file.stream.dwRate);
    EXPECT_EQ(c.scale, file.stream.dwScale);
    EXPECT_EQ(c.frames, file.stream.dwLength);
    EXPECT_EQ(40u, file.bitmap.biSize);
    EXPECT_EQ(c.format.width, file.bitmap.biWidth);
    EXPECT_EQ(c.format.height, file.bitmap.biHeight);
    EXPECT_EQ(1, file.bitmap.biPlanes);
    EXPECT_EQ(24, file.bitmap.biBitCount);
    EXPECT_EQ(0u, file.bitmap.biCompression);
    EXPECT_EQ(ImageSize(c.format), file.bitmap.biSizeImage);
    EXPECT_EQ(c.frames, file.index_entries);
    EXPECT_EQ(c.frames, file.index_key_frames);
    // Asserted, not expected, because the loop below indexes frames up to c.frames.
    ASSERT_EQ(c.frames, file.frames.size());
    for (uint32_t i = 0; i < c.frames; ++i) EXPECT_TRUE(IsPatternFrame(c.format, i, file.frames[i]));
}

TEST_P(AviClipTest, FfmpegReadsSizeRateAndPixels)
{
    const ClipCase& c = GetParam();
    if (c.format.width == 0) GTEST_SKIP() << "ffmpeg refuses frames of width 0";
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    const std::string path = Path();
    ASSERT_TRUE(WriteAvi(path, PatternClip(c.format, c.frames, c.rate, c.scale)));

    std::map<std::string, std::string> fields;
    ASSERT_TRUE(ProbeVideo(path, &fields));
    EXPECT_EQ("rawvideo", fields["codec_name"]);
    // A field that is absent from the map reads as an empty string through operator[] and fails
    // the comparison.
    EXPECT_EQ(std::to_string(c.format.width), fields["width"]);
    EXPECT_EQ(std::to_string(RowCount(c.format)), fields["height"]);
    EXPECT_EQ(std::to_string(c.frames), fields["nb_read_frames"]);
    // ffprobe prints the rate as a reduced fraction, so a new case needs rate and scale in lowest
    // terms: 30/1, not 60/2.
    EXPECT_EQ(std::to_string(c.rate) + "/" + std::to_string(c.scale), fields["r_frame_rate"]);
    EXPECT_TRUE(FfmpegShowsPattern(path, c.format, c.frames));
}

INSTANTIATE_TEST_SUITE_P(Clips, AviClipTest, ::testing::ValuesIn(kClips),
                         orvane_test::CaseName());

TEST(AviFile, HandlerZeroIsWritten)
{
    const std::string path = ScratchDir("avi_handler_0") + "clip.avi";
    AviShape clip = PatternClip({8, 8}, 1);
    // Replaces the default 'DIB ', so a writer that substituted it for 0 would be noticed.
    clip.handler = 0;
    ASSERT_TRUE(WriteAvi(path, clip));
    AviFile file;
    ASSERT_TRUE(ReadAvi(path, &file));
    EXPECT_EQ(0u, file.stream.fccHandler);
}

TEST(AviFile, RefusesWhatCannotBeWritten)
{
    const std::string dir = ScratchDir("avi_refused");
    AviShape negative = PatternClip({8, 8}, 1);
    negative.format.width = -8;
    EXPECT_FALSE(WriteAvi(dir + "negative.avi", negative));
    AviShape no_rate = PatternClip({8, 8}, 1, 0, 1);
    EXPECT_FALSE(WriteAvi(dir + "no_rate.avi", no_rate));
    // Here the parameters are fine and opening the file fails, which WriteBytes sees from the
    // stream state.
    EXPECT_FALSE(WriteAvi(dir + "no_such_folder/clip.avi", PatternClip({8, 8}, 1)));
}

// A file cut inside a header, a frame or the index is refused, and read
// without reaching past the data (the sanitizers watch).
TEST(AviFile, TruncatedFileIsRefused)
{
    const std::string dir = ScratchDir("avi_truncated");
    const std::string whole = dir + "whole.avi";
    ASSERT_TRUE(WriteAvi(whole, PatternClip({5, 3}, 2)));
    const auto size = std::filesystem::file_size(whole);
    const std::string cut = dir + "cut.avi";
    // 4 bytes are too few for a chunk header; at the other lengths the RIFF size exceeds what is
    // left. Cutting 40 removes exactly the idx1 chunk, its 8-byte header and two 16-byte entries.
    for (auto length : {size_t{4}, size_t{20}, size_t{100}, size_t{230}, size_t{size - 40}, size_t{size - 1}}) {
        // Each round starts from the whole file, as the previous one left cut.avi shortened.
        std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut, length);
        AviFile file;
        EXPECT_FALSE(ReadAvi(cut, &file)) << "cut at " << length << " of " << size;
    }
}

}  // namespace
}  // namespace orvane_test
