/*
 * orvane's answers to bad input: each case gets its message on stderr, its
 * exit code, nothing on stdout, and leaves its folder as it found it (no
 * OUTPUT, no temporary file, an existing OUTPUT untouched). Then how the
 * filter is found: a copy of orvane.exe with no Orvane.ax beside it works
 * once the module is registered, and says what is missing when it is not.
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

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>

namespace orvane_test {
namespace {

// The exit codes expected of the child, restated as plain numbers: if the tool's codes change, the
// cases below fail until these follow.
constexpr DWORD kUsage = 2, kInputUnreadable = 3, kInputNotVideo = 4, kPluginUnusable = 6, kPluginRefused = 7,
                kBadParameter = 8, kOutputExists = 9, kOutputUnwritable = 10, kFilterUnavailable = 11;

// One command line and the answer it must get. refusal comes last and has a default, so a row
// names it only when the probe must answer something other than FF_FAIL.
struct ErrorCase {
    const char* name;
    // Placeholders: {in} a good clip, {out} OUTPUT (absent), {existing} an
    // existing file, {folder} a folder, {text} a text file, {dir} the
    // case's folder; {invert}, {probe}, {nomain} the libraries.
    std::vector<std::string> args;
    DWORD exit_code;
    // Looked up as a substring of stderr, so a row can leave out the scratch folder's path, which
    // differs between machines.
    const char* message;   // part of what stderr says
    uint32_t refused_code;  // the probe answers this FreeFrame code (0: none) ...
    uint32_t refusal = FF_FAIL;  // ... with this
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// A row's name also names its scratch folder, so it must be unique and fit for a file name. Rows
// that name a refused code but no refusal make the probe answer FF_FAIL, which the tool prints as
// 0xFFFFFFFF; the row with a refusal of its own expects that number, 0x80004005, in the message
// instead.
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
};

// Every entry below dir with a hash of its bytes (FNV-1a; 0 for a folder),
// to see that a failure changed nothing.
std::map<std::string, uint64_t> Contents(const std::string& dir)
{
    // Keyed by the path relative to dir and kept sorted, so two snapshots of one folder compare
    // with a plain ==.
    std::map<std::string, uint64_t> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        uint64_t hash = 0;
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            // An empty file keeps this starting value and so still differs from a folder's 0. The
            // multiplication is meant to wrap at 64 bits.
            hash = 14695981039346656037ull;
            for (std::istreambuf_iterator<char> it(file), end; it != end; ++it)
                hash = (hash ^ static_cast<uint8_t>(*it)) * 1099511628211ull;
        }
        contents[std::filesystem::relative(entry.path(), dir).string()] = hash;
    }
    return contents;
}

std::string Substitute(std::string arg, const std::map<std::string, std::string>& values)
{
    // Replaces each key wherever it occurs, so "{dir}missing.avi" becomes a full path and
    // "--plugin" stays as it is. The search starts from the front again after each replacement: a
    // value that contained its own key would never let the loop end.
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
    // The answers have to be in place before RunTool, because the probe gives them inside the
    // child. Rows with code 0 run with the log as Reset left it.
    if (c.refused_code) {
        ProbeAnswers answers{};
        answers.Answer(c.refused_code, c.refusal);
        log.SetAnswers(answers);
    }

    const std::string dir = ScratchDir(std::string("tools_error_") + c.name);
    // The size matters: the plugin_refuses_to_instantiate row expects "320 x 240 frames" in its
    // message.
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    // Each temporary stream closes at the end of its statement, so the bytes are on file before
    // the snapshot is taken and the child starts. The text need not be a real AVI: the
    // output_exists row only needs a file that is there and stays unchanged.
    std::ofstream(dir + "existing.avi") << "an earlier result";
    std::ofstream(dir + "notes.txt") << "not a video, not a library";
    std::filesystem::create_directory(dir + "folder");
    // The paths for the placeholders. {out} is the one file in dir that is not created here, so an
    // out.avi found afterwards came from the child.
    const std::map<std::string, std::string> values = {
        {"{in}", dir + "in.avi"},          {"{out}", dir + "out.avi"},
        {"{existing}", dir + "existing.avi"}, {"{folder}", dir + "folder"},
        {"{text}", dir + "notes.txt"},     {"{dir}", dir},
        {"{invert}", ModulePath("invert")}, {"{probe}", ModulePath("probe_plugin")},
        {"{nomain}", ModulePath("nomain_library")}};
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Substitute(arg, values));

    // Taken once all the fixtures are written and before the child starts, so any difference at
    // the end is the child's doing.
    const std::map<std::string, uint64_t> before = Contents(dir);
    ToolRun run = RunTool(OrvanePath(), args);
    EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    // Position 0, not merely found: stderr has to begin with the tool's prefix, with nothing
    // printed ahead of it.
    EXPECT_EQ(0u, run.err.find("orvane: ")) << run.err;
    EXPECT_EQ("", run.out);
    // Map equality catches an added, a missing and a rewritten entry alike, which covers a
    // leftover temporary file and a touched OUTPUT. Times and attributes are not compared.
    EXPECT_EQ(before, Contents(dir));
}

INSTANTIATE_TEST_SUITE_P(BadInput, ErrorTest, ::testing::ValuesIn(kCases),
                         orvane_test::CaseName());

// orvane.exe copied into a folder of its own, away from Orvane.ax.
std::string LonelyOrvane(const std::string& dir)
{
    // dir must end in a separator, since the name is appended directly.
    const std::string copy = dir + "orvane.exe";
    // FALSE lets the copy replace an older one. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value; after a failed copy the path is returned all the
    // same and the test goes on.
    EXPECT_TRUE(CopyFileA(OrvanePath().c_str(), copy.c_str(), FALSE)) << GetLastError();
    return copy;
}

// Finds out by creating the filter and releasing it at once, so a registration whose module does
// not load counts as not registered. COM must be initialised on this thread, which
// FilterLookupTest sees to.
bool FilterRegistered()
{
    IUnknown* filter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_PluginHostFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&filter));
    if (filter) filter->Release();
    return SUCCEEDED(hr);
}

// m_com is built before SetUp and destroyed after the test body, so COM is up for every call in
// between. If it did not initialise, the ASSERT in SetUp keeps the body from running.
class FilterLookupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HR(S_OK, m_com.Result()); }
    ComInit m_com;
};

TEST_F(FilterLookupTest, SaysSoWhenTheFilterIsNeitherRegisteredNorBesideIt)
{
    // A registered filter would let the copy work, and the failure expected below could not occur.
    ASSERT_FALSE(FilterRegistered()) << "an earlier test left the filter registered";
    const std::string dir = ScratchDir("tools_lonely_unregistered");
    // The params command needs no clip, so the folder holds nothing but the copied program.
    ToolRun run = RunTool(LonelyOrvane(dir), {"params", "--plugin", ModulePath("invert")});
    EXPECT_EQ(kFilterUnavailable, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("the Orvane filter is not available")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Orvane.ax does not exist")) << run.err;
}

TEST_F(FilterLookupTest, CreatesTheRegisteredFilter)
{
    // Without this, a registration left from before could make the run succeed whatever
    // register_server did.
    ASSERT_FALSE(FilterRegistered()) << "an earlier test left the filter registered";
    HMODULE module = LoadLibraryA((BinDir() + "Orvane.ax").c_str());
    ASSERT_NE(nullptr, module);
    using ServerProc = HRESULT(STDAPICALLTYPE*)();
    // GetProcAddress gives null for an export that is not there; the casts keep it null, and the
    // ASSERT below stops the test before a call through it.
    auto entry = [module](const char* name) {
        return reinterpret_cast<ServerProc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    };
    ServerProc register_server = entry("DllRegisterServer"), unregister_server = entry("DllUnregisterServer");
    ASSERT_TRUE(register_server && unregister_server);
    // Registers from within the test process. The child sees the result only through the system's
    // registration, as its own folder has no Orvane.ax.
    ASSERT_HR(S_OK, register_server());

    const std::string dir = ScratchDir("tools_lonely_registered");
    ASSERT_TRUE(WriteAvi(dir + "in.avi", PatternClip({320, 240}, 2, 25, 1)));
    ToolRun run = RunTool(LonelyOrvane(dir), {"apply", "--plugin", ModulePath("invert"), "--quiet", dir + "in.avi",
                                              dir + "out.avi"});
    // Undone before the run's result is looked at, so a failed run does not leave the filter
    // registered for the tests that follow.
    EXPECT_HR(S_OK, unregister_server());
    // Comes after the last call through the entry points, which point into this module.
    FreeLibrary(module);
    EXPECT_EQ(0u, run.exit_code) << run.err;
    AviFile written;
    EXPECT_TRUE(ReadAvi(dir + "out.avi", &written));
    // Two frames went into in.avi, so two must come out: the registered filter really processed
    // the clip.
    EXPECT_EQ(2u, written.frames.size());
}

}  // namespace
}  // namespace orvane_test
