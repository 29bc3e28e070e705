/*
 * orvane apply end to end: clips of known pixels written to AVI files, run
 * through orvane.exe as a child process with shipped effects, and the output
 * AVI read back and compared frame by frame with the effect computed here.
 * Also what the plug-in itself sees (through the probe): an instance made
 * for the clip's frame size, the parameters set on it before the first frame.
 *
 * The tool reads uncompressed RGB24 AVI files with a source of its own,
 * which delivers each frame chunk as the file holds it, on Windows and under
 * Wine alike: a top-down clip stays top-down, row padding as written.
 */
#include "case_name.h"
#include "avi_file.h"
#include "frames.h"
#include "probe_log.h"
#include "test_paths.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

namespace orvane_test {
namespace {

// Each shipped effect's output for one channel byte, computed independently.
uint8_t Inverted(uint8_t v) { return static_cast<uint8_t>(255 - v); }
// posterize with Levels 0.0667: round(2 + 30 * 0.0667) = 4 levels, 85 apart.
uint8_t PosterizedTo4(uint8_t v) { return static_cast<uint8_t>(std::lround(v / 85.0) * 85); }

struct ApplyCase {
    const char* name;
    FrameFormat file_format;
    uint32_t frames;
    uint32_t rate;
    uint32_t scale;
    const char* plugin;
    std::vector<std::string> params;  // --param values
    uint8_t (*effect)(uint8_t);
    bool quiet;
    bool output_exists;  // OUTPUT is there already: --force replaces it
};

void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

const ApplyCase kCases[] = {
    {"invert_320x240", {320, 240}, 5, 25, 1, "invert", {}, &Inverted, false, false},
    {"posterize_padded_321x240", {321, 240}, 5, 25, 1, "posterize", {"0=0.0667"}, &PosterizedTo4, true, false},
    {"invert_top_down_321x240_ntsc_forced", {321, -240}, 4, 30000, 1001, "invert", {}, &Inverted, true, true},
};

// `input` with the effect on every pixel byte; the padding bytes (which no
// effect promises anything about) are taken from `actual`.
std::vector<uint8_t> ExpectedFrame(const FrameFormat& format, std::vector<uint8_t> input,
                                   const std::vector<uint8_t>& actual, uint8_t (*effect)(uint8_t))
{
    const uint32_t stride = RowStride(format.width), pixel_bytes = 3u * static_cast<uint32_t>(format.width);
    for (uint32_t row = 0; row < RowCount(format); ++row) {
        for (uint32_t i = 0; i < stride; ++i) {
            size_t at = row * stride + i;
            if (i < pixel_bytes)
                input[at] = effect(input[at]);
            else if (at < actual.size())
                input[at] = actual[at];
        }
    }
    return input;
}

std::set<std::string> FileNames(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class ApplyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTest, WritesEveryFrameWithTheEffectApplied)
{
    const ApplyCase& c = GetParam();
    const std::string dir = ScratchDir(std::string("tools_apply_") + c.name);
    const std::string in = dir + "in.avi", out = dir + "out.avi";
    ASSERT_TRUE(WriteAvi(in, PatternClip(c.file_format, c.frames, c.rate, c.scale)));
    if (c.output_exists) std::ofstream(out) << "an older file";

    std::vector<std::string> args = {"apply", "--plugin", ModulePath(c.plugin)};
    for (const std::string& p : c.params) args.insert(args.end(), {"--param", p});
    if (c.quiet) args.push_back("--quiet");
    if (c.output_exists) args.push_back("--force");
    args.insert(args.end(), {in, out});
    ToolRun run = RunTool(OrvanePath(), args);
    ASSERT_EQ(0u, run.exit_code) << run.err;
    EXPECT_EQ("", run.err);
    if (c.quiet)
        EXPECT_EQ("", run.out);
    else
        EXPECT_NE(std::string::npos, run.out.find(std::to_string(c.frames) + " frames in ")) << run.out;
    EXPECT_EQ((std::set<std::string>{"in.avi", "out.avi"}), FileNames(dir)) << "no temporary file stays";

    AviFile written;
    ASSERT_TRUE(ReadAvi(out, &written));
    const FrameFormat& delivered = c.file_format;
    EXPECT_EQ(delivered.width, written.bitmap.biWidth);
    EXPECT_EQ(delivered.height, written.bitmap.biHeight);
    EXPECT_EQ(24, written.bitmap.biBitCount);
    EXPECT_EQ(0u, written.bitmap.biCompression);
    EXPECT_EQ(c.rate, written.stream.dwRate);
    EXPECT_EQ(c.scale, written.stream.dwScale);
    EXPECT_EQ(c.frames, written.stream.dwLength);
    ASSERT_EQ(c.frames, written.frames.size());
    for (uint32_t i = 0; i < c.frames; ++i) {
        std::vector<uint8_t> expected =
            ExpectedFrame(delivered, MakeFrame(c.file_format, i), written.frames[i], c.effect);
        EXPECT_TRUE(FrameBytesEqual(delivered, i, expected, written.frames[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ApplyTest, ::testing::ValuesIn(kCases),
                         orvane_test::CaseName());

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The plug-in must be instantiated for the clip's frame size (a plug-in
// loaded before the filter knows it would get 0 x 0, and the filter would
// pass every frame unprocessed), and the parameters must reach that instance
// before it sees a frame.
TEST(ApplyProbeTest, PluginGetsTheFrameSizeAndItsParametersBeforeTheFirstFrame)
{
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    answers.AddParameter("First\0\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    answers.AddParameter("Second\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    log.SetAnswers(answers);

    const std::string dir = ScratchDir("tools_apply_probe");
    const std::string in = dir + "in.avi", out = dir + "out.avi";
    ASSERT_TRUE(WriteAvi(in, PatternClip({320, 240}, 3, 25, 1)));
    ToolRun run = RunTool(OrvanePath(), {"apply", "--plugin", ModulePath("probe_plugin"), "--param", "1=0.25",
                                         "--quiet", in, out});
    ASSERT_EQ(0u, run.exit_code) << run.err;

    const std::vector<ProbeCall> calls = log.Calls();
    size_t first_frame = 0;
    while (first_frame < calls.size() && calls[first_frame].code != FF_PROCESSFRAME) ++first_frame;
    ASSERT_LT(first_frame, calls.size()) << "no frame reached the plug-in";
    const uint64_t instance = calls[first_frame].instanceId;

    bool instantiated = false, parameter_set = false;
    for (size_t i = 0; i < first_frame; ++i) {
        const ProbeCall& call = calls[i];
        if (call.code == FF_INSTANTIATE && call.answer == instance) {
            VideoInfoStruct info = call.VideoInfo();
            EXPECT_EQ(320u, info.frameWidth);
            EXPECT_EQ(240u, info.frameHeight);
            EXPECT_EQ(1u, info.bitDepth);
            EXPECT_EQ(2u, info.orientation);  // bottom-up
            instantiated = true;
        }
        if (call.code == FF_SETPARAMETER && call.instanceId == instance) {
            EXPECT_EQ(1u, call.Parameter().index);
            EXPECT_EQ(Bits(0.25f), Bits(call.Parameter().value));
            parameter_set = true;
        }
    }
    EXPECT_TRUE(instantiated);
    EXPECT_TRUE(parameter_set);

    size_t frames = 0;
    for (const ProbeCall& call : calls)
        if (call.code == FF_PROCESSFRAME) {
            ++frames;
            EXPECT_EQ(instance, call.instanceId);
        }
    EXPECT_EQ(3u, frames);
    EXPECT_EQ(0u, log.FlaggedCount());
}

}  // namespace
}  // namespace orvane_test
