/*
 * orvane params: the table printed for a plug-in, checked against what the
 * probe plug-in was told to answer. Names are 16 bytes that need not end in
 * a NUL and may hold bytes after one: the table shows the text up to the
 * first NUL without trailing blanks, all 16 characters when there is no NUL.
 * Each default is also shown as the plug-in's display text for it
 * (FF_GETPARAMETERDISPLAY, "-" when it has none, as the probe), checked on
 * shipped effects; and the table says when orvane cannot apply the plug-in.
 */
#include "case_name.h"
#include "probe_log.h"
#include "test_paths.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvane_test {
namespace {

struct ParameterRow {
    const char* name16;  // exactly 16 bytes
    float default_value;
};

struct ParamsCase {
    const char* name;
    std::vector<ParameterRow> parameters;
    bool defaults_fail;  // FF_GETPARAMETERDEFAULT answers FF_FAIL
    const char* expected;
    bool no_24_bit = false;  // FF_GETPLUGINCAPS(24-bit) answers FF_FALSE
};

void PrintTo(const ParamsCase& c, std::ostream* out) { *out << c.name; }

const ParamsCase kCases[] = {
    {"names_and_defaults",
     {{"Amount\0junk\x01\x02\x03\x04", 0.25f}, {"Blur radius     ", 1.0f}, {"ABCDEFGHIJKLMNOP", 0.0f}},
     false,
     "index  name              default  display\n"
     "    0  Amount            0.25     -\n"
     "    1  Blur radius       1        -\n"
     "    2  ABCDEFGHIJKLMNOP  0        -\n"},
    {"no_parameters", {}, false,
     "index  name              default  display\n"
     "(no parameters)\n"},
    {"default_refused", {{"Level\0\0\0\0\0\0\0\0\0\0", 0.5f}}, true,
     "index  name              default  display\n"
     "    0  Level             -        -\n"},
    {"no_24_bit_frames", {{"Level\0\0\0\0\0\0\0\0\0\0", 0.5f}}, false,
     "index  name              default  display\n"
     "    0  Level             0.5      -\n"
     "(the plug-in cannot process 24-bit frames, so orvane cannot apply it)\n",
     true},
};

class ParamsTest : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ParamsTest, PrintsThePluginsParameterTable)
{
    const ParamsCase& c = GetParam();
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    for (const ParameterRow& row : c.parameters) answers.AddParameter(row.name16, row.default_value, row.default_value);
    if (c.defaults_fail) answers.Answer(FF_GETPARAMETERDEFAULT, FF_FAIL);
    if (c.no_24_bit) answers.Answer(FF_GETPLUGINCAPS, FF_FALSE);
    log.SetAnswers(answers);

    ToolRun run = RunTool(OrvanePath(), {"params", "--plugin", ModulePath("probe_plugin")});
    EXPECT_EQ(0u, run.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ("", run.err) << c.name;
    EXPECT_EQ(c.expected, run.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Tables, ParamsTest, ::testing::ValuesIn(kCases),
                         orvane_test::CaseName());

// The display texts of shipped effects, named as a user names them.
struct EffectCase {
    const char* name;
    const char* expected;
};

void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.name; }

const EffectCase kEffects[] = {
    {"posterize",
     "index  name              default  display\n"
     "    0  Levels            0.2      8\n"},
    {"mirror",
     "index  name              default  display\n"
     "    0  Top/Bottom        0        Off\n"
     "    1  Reverse           0        Off\n"},
};

class ParamsOfEffectsTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(ParamsOfEffectsTest, ShowsEachDefaultAsThePluginDisplaysIt)
{
    const EffectCase& c = GetParam();
    ScopedEnvironment path("ORVANE_PLUGIN_PATH", BinDir());
    ToolRun run = RunTool(OrvanePath(), {"params", "--plugin", c.name});
    EXPECT_EQ(0u, run.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ(c.expected, run.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, ParamsOfEffectsTest, ::testing::ValuesIn(kEffects), orvane_test::CaseName());

}  // namespace
}  // namespace orvane_test
