/*
 * orvane's answers to bad input and to runs that go wrong: each case gets its
 * one message on stderr, its exit code, nothing on stdout, and leaves its
 * folder as it found it (no OUTPUT, no temporary file, an existing OUTPUT
 * untouched, INPUT untouched when it is OUTPUT too). Among them a plug-in
 * that crashes inside a frame, and the malformed headers on which Wine's
 * GStreamer splitter would hang inside Connect for ever, which the tool's
 * own reader refuses at once. Then
 * how the filter is found: a copy of orvane.exe with no Orvane.ax beside it
 * works once the module is registered, and says what is missing when it is
 * not.
 */
#include "case_name.h"
#include "avi_file.h"
#include "com_init.h"
#include "hresult_checks.h"
#include "probe_log.h"
#include "test_paths.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <orvane.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

namespace orvane_test {
namespace {

constexpr DWORD kUsage = 2, kInputUnreadable = 3, kInputNotVideo = 4, kPluginUnusable = 6, kPluginRefused = 7,
                kBadParameter = 8, kOutputExists = 9, kOutputUnwritable = 10, kFilterUnavailable = 11,
                kPluginCrashed = 12, kNoAnswer = 13;

struct ErrorCase {
    const char* name;
    // Placeholders: {in} a good clip, {out} OUTPUT (absent), {existing} an
    // existing file, {folder} a folder, {text} a text file, {dir} the
    // case's folder; {invert}, {probe}, {nomain}, {crash}, {mixer}, {blocking} the libraries;
    // {long} a clip of 60 small frames; {slow} the slow plug-in;
    // {cut} a clip cut short inside its first frame; {width_0},
    // {width_minus_64}, {height_0}, {size_40000}, {size_65535},
    // {height_minus_65535} clips whose headers give that frame size.
    std::vector<std::string> args;
    DWORD exit_code;
    const char* message;   // part of what stderr says
    uint32_t refused_code;  // the probe answers this FreeFrame code (0: none) ...
    uint32_t refusal = FF_FAIL;  // ... with this
    std::vector<std::pair<std::string, std::string>> environment = {};  // for the run
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

const ErrorCase kCases[] = {
    {"no_command", {}, kUsage, "no command given", 0},
    {"unknown_command", {"frob"}, kUsage, "unknown command 'frob'", 0},
    {"unknown_option", {"apply", "--plugin", "{invert}", "--bogus", "{in}", "{out}"}, kUsage,
     "unknown option '--bogus'", 0},
    {"option_of_the_other_command", {"params", "--plugin", "{invert}", "--force"}, kUsage,
     "unknown option '--force'", 0},
    {"missing_plugin_option", {"apply", "{in}", "{out}"}, kUsage, "apply needs --plugin FILE", 0},
    {"plugin_option_without_file", {"apply", "{in}", "{out}", "--plugin"}, kUsage, "--plugin needs a plug-in file", 0},
    {"plugin_given_twice", {"apply", "--plugin", "{invert}", "--plugin", "{invert}", "{in}", "{out}"}, kUsage,
     "--plugin is given twice", 0},
    {"missing_output", {"apply", "--plugin", "{invert}", "{in}"}, kUsage, "apply needs INPUT and OUTPUT", 0},
    {"extra_argument", {"apply", "--plugin", "{invert}", "{in}", "{out}", "more"}, kUsage,
     "unexpected argument 'more'", 0},
    // play ends as apply does for what goes wrong before anything plays (no window opens).
    {"play_needs_input", {"play", "--loop"}, kUsage, "play needs INPUT", 0},
    {"play_start_not_a_time", {"play", "--start", "soon", "{in}"}, kUsage, "--start 'soon': expected seconds", 0},
    {"play_start_seconds_past_59", {"play", "--start", "1:75", "{in}"}, kUsage, "--start '1:75'", 0},
    {"play_param_without_plugin", {"play", "--param", "0=0.5", "{in}"}, kUsage, "--param needs --plugin", 0},
    {"play_input_missing", {"play", "{dir}missing.avi"}, kInputUnreadable, "missing.avi does not exist", 0},
    {"play_plugin_needs_two_input_frames", {"play", "--plugin", "{mixer}", "{in}"}, kPluginRefused,
     "two_inputs_plugin.dll needs 2 input frames at once", 0},
    {"play_plugin_without_plugmain", {"play", "--plugin", "{nomain}", "{in}"}, kPluginUnusable,
     "has no plugMain export", 0},
    {"play_parameter_index_unknown", {"play", "--plugin", "{invert}", "--param", "1=0.5", "{in}"}, kBadParameter,
     "--param 1: the plug-in has only parameter 0", 0},
    {"input_missing", {"apply", "--plugin", "{invert}", "{dir}missing.avi", "{out}"}, kInputUnreadable,
     "missing.avi does not exist", 0},
    {"input_is_a_folder", {"apply", "--plugin", "{invert}", "{folder}", "{out}"}, kInputUnreadable, "is a folder", 0},
    {"input_not_video", {"apply", "--plugin", "{invert}", "{text}", "{out}"}, kInputNotVideo, "notes.txt", 0},
    {"plugin_missing", {"apply", "--plugin", "{dir}missing.dll", "{in}", "{out}"}, kPluginUnusable,
     "missing.dll does not exist", 0},
    {"plugin_not_a_library", {"apply", "--plugin", "{text}", "{in}", "{out}"}, kPluginUnusable,
     "notes.txt does not load", 0},
    {"plugin_without_plugmain", {"apply", "--plugin", "{nomain}", "{in}", "{out}"}, kPluginUnusable,
     "has no plugMain export", 0},
    {"params_plugin_without_plugmain", {"params", "--plugin", "{nomain}"}, kPluginUnusable, "has no plugMain export",
     0},
    {"plugin_refuses_to_initialise", {"apply", "--plugin", "{probe}", "{in}", "{out}"}, kPluginRefused,
     "refused to initialise (FF_INITIALISE answered 0xFFFFFFFF)", FF_INITIALISE},
    {"params_plugin_refuses_to_initialise", {"params", "--plugin", "{probe}"}, kPluginRefused,
     "refused to initialise (FF_INITIALISE answered 0xFFFFFFFF)", FF_INITIALISE},
    // params examines the plug-in in a child process, which it ends after the time limit.
    {"params_plugin_blocks_in_initialise", {"params", "--timeout", "1", "--plugin", "{blocking}"}, kNoAnswer,
     "plug-in {blocking} does not answer in 1 s: blocked in FF_INITIALISE (--timeout SECONDS waits longer", 0},
    {"plugins_timeout_not_a_number", {"plugins", "--timeout", "soon"}, kUsage,
     "--timeout 'soon': expected whole seconds", 0},
    // LoadPlugin hands back this answer as it would an instance id.
    {"plugin_refuses_to_initialise_with_its_own_code", {"apply", "--plugin", "{probe}", "{in}", "{out}"},
     kPluginRefused, "refused to initialise (FF_INITIALISE answered 0x80004005)", FF_INITIALISE, 0x80004005},
    {"plugin_refuses_to_instantiate", {"apply", "--plugin", "{probe}", "{in}", "{out}"}, kPluginRefused,
     "refused to instantiate for 320 x 240 frames (FF_INSTANTIATE answered 0xFFFFFFFF)", FF_INSTANTIATE},
    {"parameter_index_unknown", {"apply", "--plugin", "{invert}", "--param", "1=0.5", "{in}", "{out}"},
     kBadParameter, "--param 1: the plug-in has only parameter 0", 0},
    {"parameter_above_one", {"apply", "--plugin", "{invert}", "--param", "0=1.5", "{in}", "{out}"}, kBadParameter,
     "the value must lie in 0..1", 0},
    {"parameter_negative", {"apply", "--plugin", "{invert}", "--param", "0=-0.1", "{in}", "{out}"}, kBadParameter,
     "the value must lie in 0..1", 0},
    {"parameter_not_a_number", {"apply", "--plugin", "{invert}", "--param", "0=half", "{in}", "{out}"},
     kBadParameter, "the value is not a number", 0},
    {"parameter_nan", {"apply", "--plugin", "{invert}", "--param", "0=nan", "{in}", "{out}"}, kBadParameter,
     "the value is not a number", 0},
    {"parameter_without_value", {"apply", "--plugin", "{invert}", "--param", "0", "{in}", "{out}"}, kBadParameter,
     "expected INDEX=VALUE", 0},
    {"parameter_set_twice", {"apply", "--plugin", "{invert}", "--param", "0=0.1", "--param", "0=0.2", "{in}", "{out}"},
     kBadParameter, "this parameter is already set", 0},
    {"output_exists", {"apply", "--plugin", "{invert}", "{in}", "{existing}"}, kOutputExists,
     "exists (--force replaces it)", 0},
    {"output_is_a_folder", {"apply", "--plugin", "{invert}", "--force", "{in}", "{folder}"}, kOutputUnwritable,
     "is a folder", 0},
    {"output_folder_missing", {"apply", "--plugin", "{invert}", "{in}", "{dir}nowhere\\out.avi"}, kOutputUnwritable,
     "does not exist", 0},
    {"empty_input", {"apply", "--plugin", "{invert}", "", "{out}"}, kUsage, "INPUT is an empty argument", 0},
    {"empty_output", {"apply", "--plugin", "{invert}", "{in}", ""}, kUsage, "OUTPUT is an empty argument", 0},
    {"info_of_empty_input", {"info", ""}, kUsage, "INPUT is an empty argument", 0},
    {"ffmpeg_options_for_an_avi", {"apply", "--plugin", "{invert}", "{in}", "{out}", "--", "-crf", "18"}, kUsage,
     "the options after -- go to ffmpeg", 0},
    {"timeout_not_a_number", {"apply", "--timeout", "soon", "--plugin", "{invert}", "{in}", "{out}"}, kUsage,
     "--timeout 'soon': expected whole seconds", 0},
    {"plugin_name_found_nowhere", {"apply", "--plugin", "no_such_effect", "{in}", "{out}"}, kPluginUnusable,
     "plug-in no_such_effect is not found: no no_such_effect.dll in ", 0},
    {"plugin_takes_neither_24_nor_32_bit_frames", {"apply", "--plugin", "{probe}", "{in}", "{out}"}, kPluginRefused,
     "probe_plugin.dll takes neither 24-bit nor 32-bit frames", FF_GETPLUGINCAPS, FF_FALSE},
    {"plugin_needs_two_input_frames", {"apply", "--plugin", "{mixer}", "{in}", "{out}"}, kPluginRefused,
     "two_inputs_plugin.dll needs 2 input frames at once (FF_GETPLUGINCAPS minimum input frames), and Orvane gives "
     "it one", 0},
    {"parameter_name_unknown", {"apply", "--plugin", "{invert}", "--param", "Amont=0.5", "{in}", "{out}"},
     kBadParameter, "the plug-in has no parameter named 'Amont' (its parameters: Amount)", 0},
    {"parameter_set_by_name_and_index", {"apply", "--plugin", "{invert}", "--param", "amount=0.5", "--param", "0=0.2",
     "{in}", "{out}"}, kBadParameter, "parameter 0 is already set", 0},
    {"input_cut_inside_its_first_frame", {"apply", "--plugin", "{invert}", "{cut}", "{out}"}, kInputNotVideo,
     "gave no frame", 0},
    {"plugin_crashes_in_the_first_frame", {"apply", "--plugin", "{crash}", "{in}", "{out}"}, kPluginCrashed,
     "crash_plugin.dll crashed in FF_PROCESSFRAME after 0 frames: access violation", 0, FF_FAIL,
     {{"ORVANE_CRASH_AFTER", "0"}}},
    {"plugin_crashes_in_a_later_frame_over_an_existing_output",
     {"apply", "--plugin", "{crash}", "--force", "{in}", "{existing}"}, kPluginCrashed,
     "crash_plugin.dll crashed in FF_PROCESSFRAME after 1 frames: access violation", 0, FF_FAIL,
     {{"ORVANE_CRASH_AFTER", "1"}}},
    {"plugin_crashes_in_a_frame_of_its_own_input", {"apply", "--plugin", "{crash}", "--force", "{in}", "{in}"},
     kPluginCrashed, "crash_plugin.dll crashed in FF_PROCESSFRAME after 1 frames", 0, FF_FAIL,
     {{"ORVANE_CRASH_AFTER", "1"}}},
    // Headers no reader can make video of are refused at once, before the
    // platform's splitter (which waits for ever on these) sees them.
    {"header_with_width_0", {"apply", "--plugin", "{invert}", "{width_0}", "{out}"}, kInputNotVideo,
     "width_0.avi cannot be video: its frames are 0 pixels wide", 0},
    {"header_with_a_negative_width", {"apply", "--plugin", "{invert}", "{width_minus_64}", "{out}"}, kInputNotVideo,
     "cannot be video: its frame width is negative (-64)", 0},
    {"header_with_height_0", {"apply", "--plugin", "{invert}", "{height_0}", "{out}"}, kInputNotVideo,
     "cannot be video: its frames are 0 rows high", 0},
    {"header_with_40000_x_40000", {"apply", "--plugin", "{invert}", "{size_40000}", "{out}"}, kInputNotVideo,
     "cannot be video: its frames of 40000 x 40000 pixels take 4800000000 bytes each as RGB24", 0},
    {"header_with_65535_x_65535", {"apply", "--plugin", "{invert}", "{size_65535}", "{out}"}, kInputNotVideo,
     "more than a sample holds (2 GiB)", 0},
    // An uncompressed RGB24 file: the tool's own source reads it, and its
    // 320 x 240 frames are no frames of the 320 x 65535 its header gives.
    {"frames_smaller_than_the_header_says", {"apply", "--timeout", "1", "--plugin", "{invert}",
     "{height_minus_65535}", "{out}"}, kInputUnreadable,
     "INPUT's frame 0 has 230400 bytes, not the 62913600 of a 320 x 65535 frame", 0},
    {"info_of_a_header_with_width_0", {"info", "{width_0}"}, kInputNotVideo, "its frames are 0 pixels wide", 0},
};

// A copy of a good clip whose avih and strf give the frame size width x
// height; everything else, frames included, stays as it was.
void WriteClipClaiming(const std::string& path, int32_t width, int32_t height)
{
    ASSERT_TRUE(WriteAvi(path, PatternClip({320, 240}, 2, 25, 1)));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto put = [&](size_t at, int32_t value) {
        file.seekp(static_cast<std::streamoff>(at));
        for (int shift = 0; shift < 32; shift += 8) file.put(static_cast<char>(static_cast<uint32_t>(value) >> shift));
    };
    const size_t avih = bytes.find("avih"), strf = bytes.find("strf");
    ASSERT_NE(std::string::npos, avih);
    ASSERT_NE(std::string::npos, strf);
    put(avih + 8 + 32, width);   // dwWidth
    put(avih + 8 + 36, height);  // dwHeight
    put(strf + 8 + 4, width);    // biWidth
    put(strf + 8 + 8, height);   // biHeight
}

// A good clip cut short `bytes` into its first frame.
void WriteCutClip(const std::string& path)
{
    ASSERT_TRUE(WriteAvi(path, PatternClip({320, 240}, 2, 25, 1)));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t first_frame = bytes.find("00db");
    ASSERT_NE(std::string::npos, first_frame);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                   static_cast<std::streamsize>(first_frame + 8 + 1000));
}

// Every entry below dir with a hash of its bytes (FNV-1a; 0 for a folder),
// to see that a failure changed nothing.
std::map<std::string, uint64_t> Contents(const std::string& dir)
{
    std::map<std::string, uint64_t> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        uint64_t hash = 0;
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            hash = 14695981039346656037ull;
            for (std::istreambuf_iterator<char> it(file), end; it != end; ++it)
                hash = (hash ^ static_cast<uint8_t>(*it)) * 1099511628211ull;
        }
        contents[std::filesystem::relative(entry.path(), dir).string()] = hash;
    }
    return contents;
}

// Whether every line of the text is a progress line ("frame N ..."); true
// for no text at all.
bool OnlyProgressLines(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "\r" && line.rfind("frame ", 0) != 0) return false;
    return true;
}

std::string Substitute(std::string arg, const std::map<std::string, std::string>& values)
{
    for (const auto& [key, value] : values)
        for (size_t at; (at = arg.find(key)) != std::string::npos;) arg.replace(at, key.size(), value);
    return arg;
}

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, SaysWhatIsWrongAndChangesNothing)
{
    const ErrorCase& c = GetParam();
    ProbeLog log;  // before the child loads the probe
    log.Reset();
    if (c.refused_code) {
        ProbeAnswers answers{};
        answers.Answer(c.refused_code, c.refusal);
        log.SetAnswers(answers);
    }

    const std::string dir = ScratchDir(std::string("tools_error_") + c.name);
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    std::ofstream(dir + "existing.avi") << "an earlier result";
    std::ofstream(dir + "notes.txt") << "not a video, not a library";
    std::filesystem::create_directory(dir + "folder");
    std::map<std::string, std::string> values = {
        {"{in}", dir + "in.avi"},          {"{out}", dir + "out.avi"},
        {"{existing}", dir + "existing.avi"}, {"{folder}", dir + "folder"},
        {"{text}", dir + "notes.txt"},     {"{dir}", dir},
        {"{invert}", ModulePath("invert")}, {"{probe}", ModulePath("probe_plugin")},
        {"{nomain}", ModulePath("nomain_library")}, {"{crash}", ModulePath("crash_plugin")},
        {"{mixer}", ModulePath("two_inputs_plugin")}, {"{blocking}", ModulePath("blocking_plugin")},
        {"{slow}", ModulePath("slow_plugin")}};
    // The special clips, made only for the rows that use them.
    const struct {
        const char* placeholder;
        int32_t width, height;
    } kClaims[] = {{"{width_0}", 0, 240},          {"{width_minus_64}", -64, 240},
                   {"{height_0}", 320, 0},          {"{size_40000}", 40000, 40000},
                   {"{size_65535}", 65535, 65535},  {"{height_minus_65535}", 320, -65535}};
    for (const std::string& arg : c.args) {
        for (const auto& claim : kClaims)
            if (arg == claim.placeholder) {
                values[arg] = dir + (arg.substr(1, arg.size() - 2) + ".avi");
                WriteClipClaiming(values[arg], claim.width, claim.height);
            }
        if (arg == "{cut}") {
            values[arg] = dir + "cut.avi";
            WriteCutClip(values[arg]);
        }
        if (arg == "{long}") {
            values[arg] = dir + "long.avi";
            ASSERT_TRUE(WriteAvi(values[arg], PatternClip({16, 16}, 60, 25, 1)));
        }
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Substitute(arg, values));
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    for (const auto& [name, value] : c.environment) environment.push_back(std::make_unique<ScopedEnvironment>(name, value));

    const std::map<std::string, uint64_t> before = Contents(dir);
    ToolRun run = RunTool(OrvanePath(), args);
    EXPECT_EQ(c.exit_code, run.exit_code) << c.name << ": " << run.err;
    EXPECT_NE(std::string::npos, run.err.find(Substitute(c.message, values))) << c.name << ": " << run.err;
    EXPECT_EQ(0u, run.err.find("orvane: ")) << c.name << ": " << run.err;
    EXPECT_EQ(1u, std::count(run.err.begin(), run.err.end(), '\n')) << c.name << ": one line: " << run.err;
    // Frames may flow before a later failure, and with them the progress
    // line; nothing else belongs on stdout (no summary, no message).
    EXPECT_TRUE(OnlyProgressLines(run.out)) << c.name << ": " << run.out;
    EXPECT_EQ(before, Contents(dir)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(BadInput, ErrorTest, ::testing::ValuesIn(kCases),
                         orvane_test::CaseName());

// A plug-in that ends the process, each way a plug-in can, at frame 50 and
// in FF_INSTANTIATE; a crash while the filter lets the plug-in go; a plug-in
// that never returns from a frame. Each is the plug-in's failure with one
// line naming the call and what ended it: never exit 0 (the plug-in's own
// code), never a completion record, never an OUTPUT.
std::vector<ErrorCase> PluginEndCases()
{
    // The cases' texts live as long as the cases (a deque never moves what it holds).
    static std::deque<std::string> names, messages;
    struct Way {
        const char* how;
        const char* said;  // what the line says it did
    };
    const Way kWays[] = {
        {"ExitProcess", "ended the process in %s: it called ExitProcess(0)"},
        {"TerminateProcess", "ended the process in %s: it called TerminateProcess(its own process, 0)"},
        {"ExitProcess_looked_up", "ended the process in %s: it called ExitProcess(0)"},
        {"exit", "ended the process in %s: it called exit(3)"},
        {"_exit", "ended the process in %s: it called _exit(0)"},
        {"abort", "ended the process in %s: it called abort()"},
        {"stack_overflow", "crashed in %s: stack overflow (0xC00000FD)"},
    };
    const char* kCalls[][2] = {{"FF_PROCESSFRAME", "FF_PROCESSFRAME after 50 frames"},
                               {"FF_INSTANTIATE", "FF_INSTANTIATE"}};
    std::vector<ErrorCase> cases;
    for (const Way& way : kWays) {
        for (const auto& call : kCalls) {
            names.push_back(std::string(way.how) + "_in_" + call[0]);
            char message[160];
            std::snprintf(message, sizeof message, way.said, call[1]);
            messages.push_back(std::string("crash_plugin.dll ") + message);
            cases.push_back({names.back().c_str(),
                             {"apply", "--plugin", "{crash}", "--completion-record", "{dir}record.txt", "--force",
                              "{long}", "{existing}"},
                             kPluginCrashed,
                             messages.back().c_str(),
                             0,
                             FF_FAIL,
                             {{"ORVANE_CRASH_HOW", way.how}, {"ORVANE_CRASH_IN", call[0]}, {"ORVANE_CRASH_AFTER", "50"}}});
        }
    }
    cases.push_back({"crash_in_FF_DEINSTANTIATE",
                     {"apply", "--plugin", "{crash}", "--completion-record", "{dir}record.txt", "{in}", "{out}"},
                     kPluginCrashed,
                     "crash_plugin.dll crashed in FF_DEINSTANTIATE: access violation",
                     0,
                     FF_FAIL,
                     {{"ORVANE_CRASH_IN", "FF_DEINSTANTIATE"}}});
    cases.push_back({"plugin_that_never_returns_from_a_frame",
                     {"apply", "--timeout", "1", "--plugin", "{slow}", "--completion-record", "{dir}record.txt", "{in}",
                      "{out}"},
                     kNoAnswer,
                     "slow_plugin.dll has not returned from FF_PROCESSFRAME for 1 s, after 1 frames",
                     0,
                     FF_FAIL,
                     {{"ORVANE_SLOW_FRAME_MS", "1"}, {"ORVANE_SLOW_HANG_AFTER", "1"}}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PluginEnds, ErrorTest, ::testing::ValuesIn(PluginEndCases()), orvane_test::CaseName());

// orvane.exe copied into a folder of its own, away from Orvane.ax.
std::string LonelyOrvane(const std::string& dir)
{
    const std::string copy = dir + "orvane.exe";
    EXPECT_TRUE(CopyFileA(OrvanePath().c_str(), copy.c_str(), FALSE)) << GetLastError();
    return copy;
}

bool FilterRegistered()
{
    IUnknown* filter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_PluginHostFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&filter));
    if (filter) filter->Release();
    return SUCCEEDED(hr);
}

class FilterLookupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HR(S_OK, m_com.Result()); }
    ComInit m_com;
};

TEST_F(FilterLookupTest, SaysSoWhenTheFilterIsNeitherRegisteredNorBesideIt)
{
    ASSERT_FALSE(FilterRegistered()) << "an earlier test left the filter registered";
    const std::string dir = ScratchDir("tools_lonely_unregistered");
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    ToolRun run = RunTool(LonelyOrvane(dir), {"apply", "--plugin", ModulePath("invert"), dir + "in.avi", dir + "out.avi"});
    EXPECT_EQ(kFilterUnavailable, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("the Orvane filter is not available")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Orvane.ax does not exist")) << run.err;
}

TEST_F(FilterLookupTest, CreatesTheRegisteredFilter)
{
    ASSERT_FALSE(FilterRegistered()) << "an earlier test left the filter registered";
    HMODULE module = LoadLibraryA((BinDir() + "Orvane.ax").c_str());
    ASSERT_NE(nullptr, module);
    using ServerProc = HRESULT(STDAPICALLTYPE*)();
    auto entry = [module](const char* name) {
        return reinterpret_cast<ServerProc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    };
    ServerProc register_server = entry("DllRegisterServer"), unregister_server = entry("DllUnregisterServer");
    ASSERT_TRUE(register_server && unregister_server);
    ASSERT_HR(S_OK, register_server());

    const std::string dir = ScratchDir("tools_lonely_registered");
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    ToolRun run = RunTool(LonelyOrvane(dir), {"apply", "--plugin", ModulePath("invert"), "--quiet", dir + "in.avi",
                                              dir + "out.avi"});
    EXPECT_HR(S_OK, unregister_server());
    FreeLibrary(module);
    EXPECT_EQ(0u, run.exit_code) << run.err;
    AviFile written;
    EXPECT_TRUE(ReadAvi(dir + "out.avi", &written));
    EXPECT_EQ(2u, written.frames.size());
}

}  // namespace
}  // namespace orvane_test
