/*
 * What orvane writes besides an AVI of a plain name: the raw frames of
 * `apply ... -` (BGR24, top-down, unpadded, nothing else on stdout, not
 * even what the plug-in prints there) with the completion record, OUTPUT
 * names outside the ANSI code page, the lines of `info`, `plugins`,
 * `--version`, and the progress line of a run whose stdout is a file.
 * Encoded outputs (ffmpeg) and inputs made by ffmpeg are checked by
 * media_check.sh, which can run the Linux ffmpeg.
 */
#include "case_name.h"
#include "avi_file.h"
#include "frames.h"
#include "test_paths.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <utility>

namespace orvane_test {
namespace {

// What the plug-ins of these tests do to a pixel.
enum class Effect {
    Invert,       // invert, past_frame_plugin (which touches the byte after the frame)
    SwapRedBlue,  // rgb32_only_plugin, run on 32-bit frames converted for it
    None,         // chatty_plugin, which prints to stdout and leaves frames as they are
};

// Frame `frame` of the pattern as the tool's own AVI source delivers it (in
// the file's own layout), through the effect, in the raw form: top-down rows
// of 3 x width bytes.
std::string RawFrame(const FrameFormat& format, uint32_t frame, Effect effect)
{
    const std::vector<uint8_t> buffer = MakeFrame(format, frame);
    const uint32_t stride = RowStride(format.width), row_bytes = 3u * static_cast<uint32_t>(format.width);
    const uint32_t rows = RowCount(format);
    std::string raw;
    for (uint32_t row = 0; row < rows; ++row) {
        const uint8_t* pixels = buffer.data() + static_cast<size_t>(format.height > 0 ? rows - 1 - row : row) * stride;
        for (uint32_t i = 0; i < row_bytes; ++i) {
            const uint32_t swapped = i % 3 == 1 ? i : i % 3 == 0 ? i + 2 : i - 2;
            raw += static_cast<char>(effect == Effect::Invert        ? 255 - pixels[i]
                                     : effect == Effect::SwapRedBlue ? pixels[swapped]
                                                                     : pixels[i]);
        }
    }
    return raw;
}

struct RawCase {
    const char* name;
    FrameFormat format;
    uint32_t frames;
    bool quiet;
    const char* plugin = "invert";
    Effect effect = Effect::Invert;
};

void PrintTo(const RawCase& c, std::ostream* out) { *out << c.name; }

// Besides the plain cases, the plug-ins users meet, on the tool's whole
// path: one that touches the byte after each frame (at 640 x 480 a frame is
// 225 whole pages, and a decoder's buffer may end at an unmapped page: the
// filter's tests hand it such buffers), one that takes only 32-bit frames,
// and one that prints to stdout.
const RawCase kRawCases[] = {
    {"bottom_up_320x240", {320, 240}, 3, false},
    {"padded_321x240_quiet", {321, 240}, 2, true},
    {"top_down_321x240", {321, -240}, 2, false},
    {"past_the_frame_640x480", {640, 480}, 3, true, "past_frame_plugin"},
    {"past_the_frame_padded_321x240", {321, 240}, 3, true, "past_frame_plugin"},
    {"only_32_bit_frames_320x240", {320, 240}, 2, true, "rgb32_only_plugin", Effect::SwapRedBlue},
    {"only_32_bit_frames_top_down_321x240", {321, -240}, 2, true, "rgb32_only_plugin", Effect::SwapRedBlue},
    {"plugin_printing_to_stdout", {320, 240}, 3, true, "chatty_plugin", Effect::None},
};

class RawOutputTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawOutputTest, WritesTopDownUnpaddedFramesAndNothingElseToStdout)
{
    const RawCase& c = GetParam();
    const bool chatty = c.effect == Effect::None;
    const std::string dir = ScratchDir(std::string("tools_raw_") + c.name);
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip(c.format, c.frames, 25, 1)));
    std::ofstream(dir + "record.txt") << "status=complete\r\nframes=99\r\n";  // an earlier run's
    std::vector<std::string> args = {"apply", "--plugin", ModulePath(c.plugin), "--completion-record",
                                     dir + "record.txt", dir + "in.avi", "-"};
    if (c.quiet) args.insert(args.begin() + 1, "--quiet");
    ToolRun run = RunTool(OrvanePath(), args);
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;

    std::string expected;
    for (uint32_t i = 0; i < c.frames; ++i) expected += RawFrame(c.format, i, c.effect);
    ASSERT_EQ(expected.size(), run.out_bytes.size()) << c.name;
    EXPECT_TRUE(run.out_bytes == expected) << c.name << ": the raw frames differ";
    if (chatty)
        EXPECT_NE(std::string::npos, run.err.find("chatty_plugin: frame 2 (WriteFile)")) << c.name << ": " << run.err;
    else if (c.quiet)
        EXPECT_EQ("", run.err) << c.name;
    else
        EXPECT_NE(std::string::npos, run.err.find(std::to_string(c.frames) + " frames in ")) << c.name << ": " << run.err;
    std::ifstream record(dir + "record.txt", std::ios::binary);
    EXPECT_EQ("status=complete\r\nframes=" + std::to_string(c.frames) + "\r\n",
              std::string(std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>()))
        << c.name;
    EXPECT_EQ((std::vector<std::string>{"in.avi", "record.txt"}), [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Clips, RawOutputTest, ::testing::ValuesIn(kRawCases), orvane_test::CaseName());

// OUTPUT names the ANSI code page cannot hold (the AVIFile API fails on
// them under Wine), in folders and files.
struct NameCase {
    const char* name;
    const char* output;  // UTF-8, below the case's folder
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNameCases[] = {
    {"cjk_folder", "\xe6\x97\xa5\xe6\x9c\xac\\out.avi"},                            // 日本
    {"cjk_file", "\xe5\x87\xba\xe5\x8a\x9b.avi"},                                   // 出力
    {"spaces_and_accents", "caf\xc3\xa9 cr\xc3\xa8me\\r\xc3\xa9sultat final.avi"},  // café crème
};

class OutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, WritesOutputOfAnyName)
{
    const NameCase& c = GetParam();
    const std::string dir = ScratchDir(std::string("tools_name_") + c.name);
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    const std::wstring output = WideUtf8(dir + c.output);
    std::filesystem::create_directories(std::filesystem::path(output).parent_path());
    ToolRun run = RunTool(OrvanePath(), {"apply", "--plugin", ModulePath("invert"), dir + "in.avi", dir + c.output});
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;
    EXPECT_NE(std::string::npos, run.out.find(c.output)) << c.name << ": the summary names OUTPUT: " << run.out;
    // Read back under a plain name: the reader takes ANSI paths.
    ASSERT_TRUE(CopyFileW(output.c_str(), WideUtf8(dir + "copy.avi").c_str(), FALSE)) << c.name;
    AviFile written;
    ASSERT_TRUE(ReadAvi(dir + "copy.avi", &written));
    EXPECT_EQ(2u, written.frames.size()) << c.name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(WideUtf8(dir))))
        EXPECT_EQ(std::wstring::npos, entry.path().wstring().find(L".tmp")) << c.name << ": no temporary file stays";
}

INSTANTIATE_TEST_SUITE_P(Names, OutputNameTest, ::testing::ValuesIn(kNameCases), orvane_test::CaseName());

// What `info` says of clips of known geometry, rate and length.
struct InfoCase {
    const char* name;
    FrameFormat format;
    uint32_t frames, rate, scale;
    const char* expected;
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

const InfoCase kInfoCases[] = {
    {"pal_320x240", {320, 240}, 5, 25, 1,
     "width=320\nheight=240\nframe_rate=25/1\nframe_count=5\nrow_order=bottom-up\naudio=no\n"},
    {"ntsc_padded_321x241", {321, 241}, 4, 30000, 1001,
     "width=321\nheight=241\nframe_rate=30000/1001\nframe_count=4\nrow_order=bottom-up\naudio=no\n"},
};

class InfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoTest, PrintsWhatThePlatformDelivers)
{
    const InfoCase& c = GetParam();
    const std::string dir = ScratchDir(std::string("tools_info_") + c.name);
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip(c.format, c.frames, c.rate, c.scale)));
    ToolRun run = RunTool(OrvanePath(), {"info", dir + "in.avi"});
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ(c.expected, run.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Clips, InfoTest, ::testing::ValuesIn(kInfoCases), orvane_test::CaseName());

// A file with a PE header for another machine, which no loader here takes.
void WritePeOfMachine(const std::string& path, uint16_t machine)
{
    std::string bytes(512, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[60] = static_cast<char>(128);  // e_lfanew
    bytes.replace(128, 4, std::string("PE\0\0", 4));
    bytes[132] = static_cast<char>(machine & 0xFF);
    bytes[133] = static_cast<char>(machine >> 8);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each plug-in is examined in a process of its own: one that blocks in
// FF_INITIALISE is marked after --timeout seconds and costs the others
// nothing; the depth each is run at and the input frames it needs are shown.
TEST(PluginsTest, ListsWhatItFindsWithTheFramesEachIsRunWithAndWhetherItLoads)
{
    const std::string dir = ScratchDir("tools_plugins_list");
    const bool own_64 = sizeof(void*) == 8;
    for (const auto& [module, file] : std::vector<std::pair<std::string, std::string>>{
             {"invert", "invert.dll"},
             {"nomain_library", "nomain.dll"},
             {"rgb32_only_plugin", "keyer.dll"},
             {"two_inputs_plugin", "mixer.dll"},
             {"blocking_plugin", "blocking.dll"}})
        ASSERT_TRUE(CopyFileA(ModulePath(module).c_str(), (dir + file).c_str(), FALSE)) << module;
    std::ofstream(dir + "notes.dll") << "not a library";
    WritePeOfMachine(dir + "other.dll", own_64 ? 0x014C : 0x8664);
    // Given with forward slashes and a step back: listed in Windows' own form.
    std::string given = dir;
    for (char& c : given)
        if (c == '\\') c = '/';
    ScopedEnvironment path("ORVANE_PLUGIN_PATH", given + "../tools_plugins_list/");
    ToolRun run = RunTool(OrvanePath(), {"plugins", "--timeout", "2"});
    ASSERT_EQ(0u, run.exit_code) << run.err;
    const std::string bits = own_64 ? "64" : "32", other = own_64 ? "32" : "64";
    const std::string rows =
        dir + "\n"
        "  file          FreeFrame name  bits  depth  inputs  parameters  loads\n"
        "  blocking.dll  Blocking        " + bits + "    24     1       -           no: does not answer in 2 s: blocked in "
        "FF_INITIALISE\n"
        "  invert.dll    Invert          " + bits + "    24     1       1           yes\n"
        "  keyer.dll     RGB32 Only      " + bits + "    32     1       0           yes\n"
        "  mixer.dll     Two Inputs      " + bits + "    24     2       0           no: needs 2 input frames at once "
        "(FF_GETPLUGINCAPS minimum input frames), and Orvane gives it one\n"
        "  nomain.dll    -               " + bits + "    -      -       -           no: has no plugMain export\n"
        "  notes.dll     -               -     -      -       -           no: not a Windows DLL\n"
        "  other.dll     -               " + other + "    -      -       -           no: needs the " + other +
        "-bit orvane.exe\n";
    EXPECT_EQ(0u, run.out.find(rows)) << "in:\n" << run.out;
}

TEST(VersionTest, NamesTheProgramItsVersionAndItsBitness)
{
    ToolRun run = RunTool(OrvanePath(), {"--version"});
    ASSERT_EQ(0u, run.exit_code) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(std::string("orvane [0-9]+\\.[0-9]+\\.[0-9]+ \\(") +
                                                     (sizeof(void*) == 8 ? "64" : "32") + "-bit\\)\n")))
        << run.out;
}

TEST(ProgressTest, ReportsFrameTotalPercentRateAndTimeLeft)
{
    const std::string dir = ScratchDir("tools_progress");
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({64, 48}, 10, 25, 1)));
    // Frames of 100 ms: the run lasts long enough for the line to appear.
    ScopedEnvironment slow("ORVANE_SLOW_FRAME_MS", "100");
    ToolRun run = RunTool(OrvanePath(), {"apply", "--plugin", ModulePath("slow_plugin"), dir + "in.avi", dir + "out.avi"});
    ASSERT_EQ(0u, run.exit_code) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("frame [0-9]+ of 10 \\([0-9]+%\\), [0-9]+\\.[0-9] fps, "
                                                      "[0-9]+:[0-9]{2}:[0-9]{2} left\n")))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("10 frames in ")) << run.out;
}

}  // namespace
}  // namespace orvane_test
