/*
 * orvane apply end to end: clips of known pixels written to AVI files, run
 * through orvane.exe as a child process with shipped effects, and the output
 * AVI read back and compared frame by frame with the effect computed here.
 * Also what the plug-in itself sees (through the probe): one load of the
 * library and one instance, made for the clip's frame size (never for 0 x 0
 * before the graph exists), the parameters set on it, by index or by name,
 * before the first frame. And where --plugin NAME finds NAME.dll.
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
    const char* force_option = "--force";
};

void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

const ApplyCase kCases[] = {
    {"invert_320x240", {320, 240}, 5, 25, 1, "invert", {}, &Inverted, false, false},
    {"posterize_padded_321x240", {321, 240}, 5, 25, 1, "posterize", {"0=0.0667"}, &PosterizedTo4, true, false},
    {"invert_top_down_321x240_ntsc_forced", {321, -240}, 4, 30000, 1001, "invert", {}, &Inverted, true, true},
    {"posterize_by_name_forced_with_y", {320, 240}, 3, 25, 1, "posterize", {"levels=0.0667"}, &PosterizedTo4, false,
     true, "-y"},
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
    if (c.output_exists) args.push_back(c.force_option);
    args.insert(args.end(), {in, out});
    ToolRun run = RunTool(OrvanePath(), args);
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ("", run.err) << c.name;
    if (c.quiet)
        EXPECT_EQ("", run.out) << c.name;
    else
        EXPECT_NE(std::string::npos, run.out.find(std::to_string(c.frames) + " frames in ")) << c.name << ": " << run.out;
    EXPECT_EQ((std::set<std::string>{"in.avi", "out.avi"}), FileNames(dir)) << c.name << ": no temporary file stays";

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

// The plug-in must be loaded once and instantiated once, for the clip's
// frame size: a plug-in instantiated before the filter knows it would get
// 0 x 0 at depth 0 (and one that trusts the size may crash there), and the
// filter would pass every frame unprocessed. The parameters must reach that
// instance before it sees a frame, however --param names them.
struct ProbeCase {
    const char* name;
    const char* setting;  // --param for the probe's second parameter, "Second"
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

const ProbeCase kProbeCases[] = {
    {"parameter_by_index", "1=0.25"},
    {"parameter_by_name", "Second=0.25"},
    {"parameter_by_name_in_another_case", "sECOND=0.25"},
};

class ApplyProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ApplyProbeTest, LoadsOnceAndInstantiatesOnceForTheFrameSizeWithItsParameters)
{
    const ProbeCase& c = GetParam();
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    answers.AddParameter("First\0\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    answers.AddParameter("Second\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    log.SetAnswers(answers);

    const std::string dir = ScratchDir(std::string("tools_apply_probe_") + c.name);
    const std::string in = dir + "in.avi", out = dir + "out.avi";
    ASSERT_TRUE(WriteAvi(in, PatternClip({320, 240}, 3, 25, 1)));
    ToolRun run = RunTool(OrvanePath(), {"apply", "--plugin", ModulePath("probe_plugin"), "--param", c.setting,
                                         "--quiet", in, out});
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;

    const std::vector<ProbeCall> calls = log.Calls();
    size_t loads = 0, instances = 0;
    for (const ProbeCall& call : calls) {
        if (call.code == orvane_probe::kEventLoaded) ++loads;
        if (call.code == FF_INSTANTIATE) ++instances;
    }
    EXPECT_EQ(1u, loads) << c.name << ": the library is loaded once";
    EXPECT_EQ(1u, instances) << c.name << ": one FF_INSTANTIATE";

    size_t first_frame = 0;
    while (first_frame < calls.size() && calls[first_frame].code != FF_PROCESSFRAME) ++first_frame;
    ASSERT_LT(first_frame, calls.size()) << c.name << ": no frame reached the plug-in";
    const uint64_t instance = calls[first_frame].instanceId;

    bool instantiated = false, parameter_set = false;
    for (size_t i = 0; i < first_frame; ++i) {
        const ProbeCall& call = calls[i];
        if (call.code == FF_INSTANTIATE && call.answer == instance) {
            VideoInfoStruct info = call.VideoInfo();
            EXPECT_EQ(320u, info.frameWidth) << c.name;
            EXPECT_EQ(240u, info.frameHeight) << c.name;
            EXPECT_EQ(1u, info.bitDepth) << c.name;
            EXPECT_EQ(2u, info.orientation) << c.name << ": bottom-up";
            instantiated = true;
        }
        if (call.code == FF_SETPARAMETER && call.instanceId == instance) {
            EXPECT_EQ(1u, call.Parameter().index) << c.name;
            EXPECT_EQ(Bits(0.25f), Bits(call.Parameter().value)) << c.name;
            parameter_set = true;
        }
    }
    EXPECT_TRUE(instantiated) << c.name;
    EXPECT_TRUE(parameter_set) << c.name;

    size_t frames = 0;
    for (const ProbeCall& call : calls)
        if (call.code == FF_PROCESSFRAME) {
            ++frames;
            EXPECT_EQ(instance, call.instanceId) << c.name;
        }
    EXPECT_EQ(3u, frames) << c.name;
    EXPECT_EQ(0u, log.FlaggedCount()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Parameters, ApplyProbeTest, ::testing::ValuesIn(kProbeCases), orvane_test::CaseName());

// --plugin NAME: NAME.dll from the folders of ORVANE_PLUGIN_PATH, Windows
// folders separated by ';', under Wine also Unix folders (as a Linux shell
// lists them, ':'-separated), or from plugins\ beside orvane.exe; and a
// plug-in whose own DLL lies beside it, in a folder that is neither the
// program's nor the current one.
uint8_t Unchanged(uint8_t v) { return v; }

struct PluginNameCase {
    const char* name;
    const char* plugin_path;  // ORVANE_PLUGIN_PATH; {bin} the build's bin folder, {unix_bin} its Unix path
    bool beside_orvane;       // run a copy of orvane.exe with plugins\invert.dll beside it
    const char* plugin = "invert";
    uint8_t (*effect)(uint8_t) = &Inverted;
};

void PrintTo(const PluginNameCase& c, std::ostream* out) { *out << c.name; }

const PluginNameCase kPluginNameCases[] = {
    {"one_folder", "{bin}", false},
    {"second_of_two_folders", "C:\\no such folder;{bin}", false},
    {"unix_folders", "/no/such/folder:{unix_bin}", false},
    {"plugins_beside_orvane", "", true},
    {"with_its_own_dll_beside_it", "{bin}\\dependent_plugin", false, "dependent_plugin", &Unchanged},
};

std::string UnixPathOf(const std::string& windows_path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto to_unix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return "";
    char* unix_path = to_unix(WideUtf8(windows_path).c_str());
    std::string result = unix_path ? unix_path : "";
    HeapFree(GetProcessHeap(), 0, unix_path);
    return result;
}

class PluginNameTest : public ::testing::TestWithParam<PluginNameCase> {};

TEST_P(PluginNameTest, FindsTheNamedPlugin)
{
    const PluginNameCase& c = GetParam();
    const std::string dir = ScratchDir(std::string("tools_plugin_name_") + c.name);
    const std::string bin = BinDir().substr(0, BinDir().size() - 1);
    std::string program = OrvanePath();
    if (c.beside_orvane) {
        program = dir + "orvane.exe";
        std::filesystem::create_directory(dir + "plugins");
        ASSERT_TRUE(CopyFileA(OrvanePath().c_str(), program.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((BinDir() + "Orvane.ax").c_str(), (dir + "Orvane.ax").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(ModulePath("invert").c_str(), (dir + "plugins\\invert.dll").c_str(), FALSE));
    }
    std::string plugin_path = c.plugin_path;
    if (plugin_path.find("{unix_bin}") != std::string::npos && UnixPathOf(bin).empty())
        GTEST_SKIP() << "Unix folders are taken only under Wine";
    for (const auto& [key, value] : {std::make_pair(std::string("{bin}"), bin),
                                     std::make_pair(std::string("{unix_bin}"), UnixPathOf(bin))})
        for (size_t at; (at = plugin_path.find(key)) != std::string::npos;) plugin_path.replace(at, key.size(), value);
    ScopedEnvironment path("ORVANE_PLUGIN_PATH", plugin_path);

    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    ToolRun run = RunTool(program, {"apply", "--plugin", c.plugin, "--quiet", dir + "in.avi", dir + "out.avi"});
    ASSERT_EQ(0u, run.exit_code) << c.name << ": " << run.err;
    AviFile written;
    ASSERT_TRUE(ReadAvi(dir + "out.avi", &written));
    ASSERT_EQ(2u, written.frames.size()) << c.name;
    const FrameFormat delivered{320, 240};
    EXPECT_TRUE(FrameBytesEqual(delivered, 0, ExpectedFrame(delivered, MakeFrame({320, 240}, 0), written.frames[0],
                                                            c.effect),
                                written.frames[0]))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Folders, PluginNameTest, ::testing::ValuesIn(kPluginNameCases), orvane_test::CaseName());

}  // namespace
}  // namespace orvane_test
