/*
 * orvane params: the table printed for a plug-in, checked against what the
 * probe plug-in was told to answer. Names are 16 bytes that need not end in
 * a NUL and may hold bytes after one: the table shows the text up to the
 * first NUL without trailing blanks, all 16 characters when there is no NUL.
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
};

void PrintTo(const ParamsCase& c, std::ostream* out) { *out << c.name; }

const ParamsCase kCases[] = {
    {"names_and_defaults",
     {{"Amount\0junk\x01\x02\x03\x04", 0.25f}, {"Blur radius     ", 1.0f}, {"ABCDEFGHIJKLMNOP", 0.0f}},
     false,
     "index  name              default\n"
     "    0  Amount            0.25\n"
     "    1  Blur radius       1\n"
     "    2  ABCDEFGHIJKLMNOP  0\n"},
    {"no_parameters", {}, false,
     "index  name              default\n"
     "(no parameters)\n"},
    {"default_refused", {{"Level\0\0\0\0\0\0\0\0\0\0", 0.5f}}, true,
     "index  name              default\n"
     "    0  Level             -\n"},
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
    log.SetAnswers(answers);

    ToolRun run = RunTool(OrvanePath(), {"params", "--plugin", ModulePath("probe_plugin")});
    EXPECT_EQ(0u, run.exit_code) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(c.expected, run.out);
}

INSTANTIATE_TEST_SUITE_P(Tables, ParamsTest, ::testing::ValuesIn(kCases),
                         orvane_test::CaseName());

}  // namespace
}  // namespace orvane_test
