/*
 * orvane params: the table printed for a plug-in, checked against what the
 * probe plug-in was told to answer. Names are 16 bytes that need not end in
 * a NUL and may hold bytes after one: the table shows the text up to the
 * first NUL without trailing blanks, all 16 characters when there is no NUL.
 * A name that is no printable text (bytes of unset memory, or nothing) shows
 * as "(unnamed N)", a NaN default as "NaN". Each default is also shown as the
 * plug-in's display text for it (FF_GETPARAMETERDISPLAY, "-" when it has
 * none, as the probe), checked on shipped effects; and the table says when
 * orvane cannot apply the plug-in, or converts its frames.
 */
#include "case_name.h"
#include "probe_log.h"
#include "test_paths.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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
    std::optional<uint32_t> capabilities = {};  // FF_GETPLUGINCAPS answers this to every question
    uint32_t video = 0;         // ... or these video depths (ProbeAnswers::videoCapabilities)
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
    {"unprintable_names_and_a_nan_default",
     {{"Mix\0\0\0\0\0\0\0\0\0\0\0\0", 0.5f}, {"\x01\x90\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc", 0.5f},
      {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", std::nanf("")}, {"Gain\x7f\0\0\0\0\0\0\0\0\0\0\0", 1.0f}},
     false,
     "index  name              default  display\n"
     "    0  Mix               0.5      -\n"
     "    1  (unnamed 1)       0.5      -\n"
     "    2  (unnamed 2)       NaN      -\n"
     "    3  (unnamed 3)       1        -\n"},
    {"neither_24_nor_32_bit_frames", {{"Level\0\0\0\0\0\0\0\0\0\0", 0.5f}}, false,
     "index  name              default  display\n"
     "    0  Level             0.5      -\n"
     "(the plug-in takes neither 24-bit nor 32-bit frames (FF_GETPLUGINCAPS answers FF_FALSE for 24-bit video and "
     "not FF_TRUE for 32-bit video), so orvane cannot apply it)\n",
     FF_FALSE},
    {"only_32_bit_frames", {{"Level\0\0\0\0\0\0\0\0\0\0", 0.5f}}, false,
     "index  name              default  display\n"
     "    0  Level             0.5      -\n"
     "(the plug-in takes only 32-bit frames: orvane converts each frame for it)\n",
     {}, 1u << FF_CAP_32BITVIDEO},
    // An answer of 2 to every FF_GETPLUGINCAPS: 24-bit video, two input frames.
    {"two_input_frames", {}, false,
     "index  name              default  display\n"
     "(no parameters)\n"
     "(the plug-in needs 2 input frames at once (FF_GETPLUGINCAPS minimum input frames), and Orvane gives it one, "
     "so orvane cannot apply it)\n",
     2},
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
    if (c.capabilities) answers.Answer(FF_GETPLUGINCAPS, *c.capabilities);
    answers.videoCapabilities = c.video;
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
    {"brightness_contrast",
     "index  name              default  display\n"
     "    0  Brightness        0.625    +0.25\n"
     "    1  Contrast          0.625    x1.41\n"},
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
