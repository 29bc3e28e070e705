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

namespace orvane_test {
namespace {

// Frame `frame` of the pattern as the tool's own AVI source delivers it (in
// the file's own layout), inverted or not, in the raw form: top-down rows of
// 3 x width bytes.
std::string RawFrame(const FrameFormat& format, uint32_t frame, bool inverted)
{
    const std::vector<uint8_t> buffer = MakeFrame(format, frame);
    const uint32_t stride = RowStride(format.width), row_bytes = 3u * static_cast<uint32_t>(format.width);
    const uint32_t rows = RowCount(format);
    std::string raw;
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t buffer_row = format.height > 0 ? rows - 1 - row : row;
        for (uint32_t i = 0; i < row_bytes; ++i) {
            const uint8_t byte = buffer[static_cast<size_t>(buffer_row) * stride + i];
            raw += static_cast<char>(inverted ? 255 - byte : byte);
        }
    }
    return raw;
}

struct RawCase {
    const char* name;
    FrameFormat format;
    uint32_t frames;
    bool quiet;
    const char* plugin = "invert";  // or chatty_plugin, which prints to stdout and leaves frames as they are
};

void PrintTo(const RawCase& c, std::ostream* out) { *out << c.name; }

const RawCase kRawCases[] = {
    {"bottom_up_320x240", {320, 240}, 3, false},
    {"padded_321x240_quiet", {321, 240}, 2, true},
    {"top_down_321x240", {321, -240}, 2, false},
    {"plugin_printing_to_stdout", {320, 240}, 3, true, "chatty_plugin"},
};

class RawOutputTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawOutputTest, WritesTopDownUnpaddedFramesAndNothingElseToStdout)
{
    const RawCase& c = GetParam();
    const bool inverted = std::string(c.plugin) == "invert";
    const std::string dir = ScratchDir(std::string("tools_raw_") + c.name);
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip(c.format, c.frames, 25, 1)));
    std::ofstream(dir + "record.txt") << "status=complete\r\nframes=99\r\n";  // an earlier run's
    std::vector<std::string> args = {"apply", "--plugin", ModulePath(c.plugin), "--completion-record",
                                     dir + "record.txt", dir + "in.avi", "-"};
    if (c.quiet) args.insert(args.begin() + 1, "--quiet");
    ToolRun run = RunTool(OrvanePath(), args);
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;

    std::string expected;
    for (uint32_t i = 0; i < c.frames; ++i) expected += RawFrame(c.format, i, inverted);
    ASSERT_EQ(expected.size(), run.out_bytes.size()) << c.name;
    EXPECT_TRUE(run.out_bytes == expected) << c.name << ": the raw frames differ";
    if (!inverted)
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

TEST(PluginsTest, ListsWhatItFindsWithWhetherItLoadsAndTakes24BitFrames)
{
    const std::string dir = ScratchDir("tools_plugins_list");
    const bool own_64 = sizeof(void*) == 8;
    ASSERT_TRUE(CopyFileA(ModulePath("invert").c_str(), (dir + "invert.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ModulePath("nomain_library").c_str(), (dir + "nomain.dll").c_str(), FALSE));
    std::ofstream(dir + "notes.dll") << "not a library";
    WritePeOfMachine(dir + "other.dll", own_64 ? 0x014C : 0x8664);
    ScopedEnvironment path("ORVANE_PLUGIN_PATH", dir);
    ToolRun run = RunTool(OrvanePath(), {"plugins"});
    ASSERT_EQ(0u, run.exit_code) << run.err;
    const std::string bits = own_64 ? "64" : "32", other = own_64 ? "32" : "64";
    const std::vector<std::string> rows = {
        dir + "\n",
        "file        FreeFrame name  bits  parameters  24-bit  loads\n",
        "invert.dll  Invert          " + bits + "    1           yes     yes\n",
        "nomain.dll  -               " + bits + "    -           -       no: has no plugMain export\n",
        "notes.dll   -               -     -           -       no: not a Windows DLL\n",
        "other.dll   -               " + other + "    -           -       no: needs the " + other +
            "-bit orvane.exe\n",
    };
    for (const std::string& row : rows) EXPECT_NE(std::string::npos, run.out.find(row)) << row << "in:\n" << run.out;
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
