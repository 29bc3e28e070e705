/*
 * orvane with a Windows ffmpeg.exe, the way it runs on Windows: found
 * through ORVANE_FFMPEG or PATH, fed the raw frames on a pipe, its options
 * and the temporary output on its command line, its frames counted back by
 * the ffprobe.exe beside it, its failures put in orvane's line and exit
 * code. fake_ffmpeg stands in for both programs and writes down what it
 * got. (The Linux ffmpeg under Wine is checked by media_check.sh.)
 */
#include "case_name.h"
#include "avi_file.h"
#include "test_paths.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>

namespace orvane_test {
namespace {

// Exit codes the tool must return. A refusal by ffmpeg or a missing ffmpeg.exe gives 14, while a
// full disk or an output with too few frames gives 10.
constexpr DWORD kOutputUnwritable = 10, kEncoderFailed = 14;

// One row of kCases. Rows are filled in by position, so a new field goes at the end with a
// default, or every row needs changing.
struct EncoderCase {
    // Also names the scratch folder, so two rows with the same name would share one.
    const char* name;
    // Set after the test's own variables, so a row can replace ORVANE_FFMPEG, as
    // "ffmpeg_named_is_missing" does.
    std::vector<std::pair<std::string, std::string>> environment;  // {tools}: the fake's folder
    bool on_path;  // found on PATH rather than through ORVANE_FFMPEG
    std::vector<std::string> options;  // after --
    DWORD exit_code;
    const char* message;  // part of stderr; "" for a success
    // The colour conversion ffmpeg is given (checked on a success): the -vf
    // chain, and the tags that follow it.
    const char* filters = "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p";
    // Expected as one unbroken run right after the -vf value. An empty list means that -colorspace
    // must not appear at all.
    std::vector<std::string> tags = {"-colorspace", "smpte170m", "-color_range", "tv"};
    // Both even and below HD, which goes with yuv420p and bt601 in the default chain; the rows
    // with 1280 x 720 and 321 x 240 expect another matrix or pixel format.
    int width = 320, height = 240;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const EncoderCase& c, std::ostream* out) { *out << c.name; }

// Every clip has 3 frames, so dropping 1 must give "holds 2 video frames, not 3".
const EncoderCase kCases[] = {
    {"encodes_every_frame", {}, false, {}, 0, ""},
    {"passes_the_options_after_the_double_dash", {}, false, {"-crf", "18", "-preset", "slow"}, 0, ""},
    {"found_on_path", {}, true, {}, 0, ""},
    {"ffmpeg_refuses", {{"FAKE_FFMPEG_FAIL", "Unknown encoder 'nope'"}}, false, {"-c:v", "nope"}, kEncoderFailed,
     "ffmpeg could not make OUTPUT "},
    {"ffmpeg_finds_the_disk_full", {{"FAKE_FFMPEG_FAIL", "Error writing trailer: No space left on device"}}, false, {},
     kOutputUnwritable, "No space left on device"},
    {"ffmpeg_loses_a_frame", {{"FAKE_FFMPEG_DROP", "1"}}, false, {}, kOutputUnwritable, "holds 2 video frames, not 3"},
    {"ffmpeg_named_is_missing", {{"ORVANE_FFMPEG", "{tools}no-such-ffmpeg.exe"}}, false, {}, kEncoderFailed,
     "no-such-ffmpeg.exe, which is not a file"},
    // The platform's decoders make HD into RGB with BT.709: back the same way, tagged.
    {"hd_back_to_bt709", {}, false, {}, 0, "", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
     {"-colorspace", "bt709", "-color_range", "tv", "-color_primaries", "bt709", "-color_trc", "bt709"}, 1280, 720},
    {"odd_size_in_4_4_4", {}, false, {}, 0, "", "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p",
     {"-colorspace", "smpte170m", "-color_range", "tv"}, 321, 240},
    {"user_filters_run_first_on_rgb", {}, false, {"-vf", "hflip", "-crf", "20"}, 0, "",
     "hflip,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p"},
    {"user_pixel_format", {}, false, {"-pix_fmt", "yuv422p"}, 0, "",
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv422p"},
    {"user_rgb_pixel_format_untagged", {}, false, {"-c:v", "libx264rgb", "-pix_fmt", "bgr24"}, 0, "",
     "format=bgr24", {}},
};

// A file that can't be opened reads as an empty string, which the callers' checks then report.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Only text closed by a newline counts as a line: "a\nb\n" gives a and b, while "a\nb" gives a
// alone.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class EncoderTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderTest, DrivesAWindowsFfmpeg)
{
    const EncoderCase& c = GetParam();
    const std::string dir = ScratchDir(std::string("tools_encoder_") + c.name);
    const std::string tools = dir + "tools\\";
    std::filesystem::create_directory(tools);
    // One program is copied under both names into a folder of its own, so that the ffprobe.exe
    // beside ffmpeg.exe is the fake as well.
    for (const char* name : {"ffmpeg.exe", "ffprobe.exe"})
        ASSERT_TRUE(CopyFileA((BinDir() + "fake_ffmpeg.exe").c_str(), (tools + name).c_str(), FALSE)) << c.name;
    // The 3 frames at 25/1 come back below as "frames=3" and "-framerate 25"; change them
    // together.
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({c.width, c.height}, 3, 25, 1)));

    // Holds the settings until the test ends, so they are still in place when RunTool starts the
    // tool.
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    environment.push_back(std::make_unique<ScopedEnvironment>("FAKE_FFMPEG_ARGS", tools + "args.txt"));
    if (c.on_path) {
        // Room for the longest value Windows allows a variable, 32,767 characters and the
        // terminator.
        char path[32768] = "";
        GetEnvironmentVariableA("PATH", path, sizeof path);
        environment.push_back(std::make_unique<ScopedEnvironment>("ORVANE_FFMPEG", ""));
        // The fake's folder goes in front, so a search in PATH order meets it before any real
        // ffmpeg.exe.
        environment.push_back(std::make_unique<ScopedEnvironment>("PATH", tools + ";" + path));
    } else {
        environment.push_back(std::make_unique<ScopedEnvironment>("ORVANE_FFMPEG", tools + "ffmpeg.exe"));
    }
    // The pair is copied, so the marker can be replaced without touching the constant table.
    for (auto [name, value] : c.environment) {
        for (size_t at; (at = value.find("{tools}")) != std::string::npos;) value.replace(at, 7, tools);
        environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

    std::vector<std::string> args = {"apply", "-q", "--plugin", ModulePath("invert"), dir + "in.avi", dir + "out.mp4"};
    if (!c.options.empty()) {
        args.push_back("--");
        args.insert(args.end(), c.options.begin(), c.options.end());
    }
    ToolRun run = RunTool(OrvanePath(), args);
    EXPECT_EQ(c.exit_code, run.exit_code) << c.name << ": " << run.err;
    // ffmpeg's own files (its messages, its progress) go with the run.
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(MAX_PATH + 1, temp);
    // Runs before the split on the exit code, so failed runs must clean up too. Only a name that
    // starts with the prefix (found at 0) counts as left behind.
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        EXPECT_NE(0u, entry.path().filename().string().find("orvane-")) << c.name << ": left " << entry.path();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    // A failed run has no output to look at, so the message and the folder's contents are all that
    // is checked.
    if (c.exit_code != 0) {
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << c.name << ": " << run.err;
        EXPECT_EQ(std::string::npos, run.err.find(".tmp")) << c.name << ": names the temporary file: " << run.err;
        // The listing doesn't go into subfolders, so args.txt inside tools doesn't show up here.
        EXPECT_EQ((std::set<std::string>{"in.avi", "tools"}), names) << c.name << ": nothing is left";
        return;
    }
    EXPECT_EQ("", run.err) << c.name;
    EXPECT_EQ((std::set<std::string>{"in.avi", "out.mp4", "tools"}), names) << c.name << ": no temporary file stays";
    EXPECT_EQ("FAKE frames=3\n", ReadFile(dir + "out.mp4")) << c.name;

    const std::vector<std::string> got = Lines(ReadFile(tools + "args.txt"));
    ASSERT_FALSE(got.empty()) << c.name << ": the fake ffmpeg did not run";
    // True when the value comes directly after the option, anywhere in the list. The i + 1 bound
    // keeps a last argument from being read past.
    auto follows = [&](const std::string& option, const std::string& value) {
        for (size_t i = 0; i + 1 < got.size(); ++i)
            if (got[i] == option && got[i + 1] == value) return true;
        return false;
    };
    EXPECT_TRUE(follows("-f", "rawvideo")) << c.name;
    EXPECT_TRUE(follows("-pix_fmt", "bgr24")) << c.name;
    EXPECT_TRUE(follows("-video_size", std::to_string(c.width) + "x" + std::to_string(c.height))) << c.name;
    EXPECT_TRUE(follows("-framerate", "25")) << c.name;
    EXPECT_TRUE(follows("-i", "pipe:0")) << c.name;
    const auto filters = std::find(got.begin(), got.end(), "-vf");
    ASSERT_TRUE(filters != got.end() && filters + 1 != got.end()) << c.name << ": no -vf";
    EXPECT_EQ(c.filters, *(filters + 1)) << c.name;
    EXPECT_EQ(got.end(), std::find(filters + 1, got.end(), "-vf")) << c.name << ": the user's -vf joins ours";
    // Guards the range built next: -vf, its value and four tags need at least 6 arguments from -vf
    // on.
    ASSERT_GE(size_t(got.end() - filters), 2 + c.tags.size()) << c.name;
    EXPECT_EQ(c.tags, std::vector<std::string>(filters + 2, filters + 2 + c.tags.size())) << c.name;
    // With no tags the comparison above is of two empty lists and always holds, so their absence
    // needs its own check.
    if (c.tags.empty()) {
        EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), "-colorspace")) << c.name << ": RGB is untagged";
    }
    // The user's other options come last before the output, so they win.
    std::vector<std::string> rest = c.options;
    // The user's chain was merged into the one -vf, so it is taken out with its value: "-vf hflip
    // -crf 20" leaves "-crf 20".
    const auto user_filters = std::find(rest.begin(), rest.end(), "-vf");
    if (user_filters != rest.end()) rest.erase(user_filters, user_filters + 2);
    ASSERT_GE(got.size(), rest.size() + 1) << c.name;
    // The window ends one before the last argument, which is the output: for "-crf 20" it is the
    // third and second from the end.
    EXPECT_EQ(rest, std::vector<std::string>(got.end() - 1 - rest.size(), got.end() - 1)) << c.name;
    const std::string& target = got.back();
    EXPECT_EQ(0u, target.find(dir + "out.mp4.orvane-")) << c.name << ": " << target;
    // 8 is the length of ".tmp.mp4", so the name must end in it. ffmpeg picks the container by the
    // extension, so .mp4 has to stay last.
    EXPECT_EQ(target.size() - 8, target.rfind(".tmp.mp4")) << c.name << ": " << target;
}

INSTANTIATE_TEST_SUITE_P(Runs, EncoderTest, ::testing::ValuesIn(kCases), orvane_test::CaseName());

}  // namespace
}  // namespace orvane_test
