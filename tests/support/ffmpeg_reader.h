/*
 * ffmpeg, an independent AVI reader, as native tests use it: whether it is
 * there, what ffprobe says of a file's video stream, and whether the frames
 * it decodes show the known-pixel pattern (frames.h). Native only (popen).
 *
 *   if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
 *   std::map<std::string, std::string> stream;
 *   ASSERT_TRUE(ProbeVideo(path, &stream));           // stream["nb_read_frames"] ...
 *   EXPECT_TRUE(FfmpegShowsPattern(path, {321, -240}, 8));
 */
#ifndef ORVANE_TESTS_SUPPORT_FFMPEG_READER_H
#define ORVANE_TESTS_SUPPORT_FFMPEG_READER_H

#include "frames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvane_test {

// Runs a shell command and returns its standard output; false when it cannot
// start or exits with an error.
bool RunCommand(const std::string& command, std::string* output);

bool HaveFfmpeg();

// ffprobe's fields of the first video stream (codec_name, width, height,
// nb_read_frames, r_frame_rate), its frames counted by decoding them.
bool ProbeVideo(const std::string& path, std::map<std::string, std::string>* fields);

// ffmpeg decodes exactly `frames` frames of `format` from path, and picture
// row y of frame i holds the pattern, whichever row order the file has
// (ffmpeg hands back top-down rows without padding). Names the first byte
// that differs.
::testing::AssertionResult FfmpegShowsPattern(const std::string& path, const FrameFormat& format, uint32_t frames);

}  // namespace orvane_test

#endif
