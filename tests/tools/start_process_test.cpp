/*
 * Child starts: a child the platform loses while it starts (Wine's
 * ERROR_INTERNAL_ERROR) is started again, a few times at most, each time
 * with the whole command line; any other failure is the answer at once.
 * The platform's answers come from a stand-in for CreateProcessW (every
 * tool test starts orvane.exe through the real one).
 */
#include "case_name.h"
#include "tools/host/start_process.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace orvane_test {
namespace {

struct StartCase {
    const char* name;
    std::vector<DWORD> failures;  // the errors of the first starts; the next one works
    BOOL started;
    size_t attempts;
    DWORD error;  // GetLastError() after a failed start
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

const StartCase kCases[] = {
    {"starts_at_once", {}, TRUE, 1, 0},
    {"child_lost_once", {ERROR_INTERNAL_ERROR}, TRUE, 2, 0},
    {"child_lost_twice", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR}, TRUE, 3, 0},
    {"child_lost_every_time", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR}, FALSE, 3,
     ERROR_INTERNAL_ERROR},
    {"no_such_program", {ERROR_FILE_NOT_FOUND}, FALSE, 1, ERROR_FILE_NOT_FOUND},
    {"lost_then_refused", {ERROR_INTERNAL_ERROR, ERROR_ACCESS_DENIED}, FALSE, 2, ERROR_ACCESS_DENIED},
};

class StartProcessTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartProcessTest, StartsAgainOnlyAChildLostAsItStarted)
{
    const StartCase& c = GetParam();
    std::vector<std::wstring> lines;
    auto create = [&](const wchar_t* program, wchar_t* line, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*,
                      BOOL inherit, DWORD flags, void*, const wchar_t*, STARTUPINFOW*, PROCESS_INFORMATION* process) {
        EXPECT_STREQ(L"C:\\tools\\ffprobe.exe", program);
        EXPECT_TRUE(inherit);
        EXPECT_EQ(static_cast<DWORD>(CREATE_SUSPENDED), flags);
        lines.push_back(line);
        line[0] = L'X';  // as CreateProcessW may
        if (lines.size() <= c.failures.size()) {
            SetLastError(c.failures[lines.size() - 1]);
            return FALSE;
        }
        process->dwProcessId = 42;
        return TRUE;
    };
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    SetLastError(0);
    const BOOL started = StartProcessWith(create, L"C:\\tools\\ffprobe.exe", L"\"ffprobe\" \"-v\" \"error\"", TRUE,
                                          CREATE_SUSPENDED, &startup, &process);
    const DWORD error = GetLastError();
    EXPECT_EQ(c.started, started) << c.name;
    ASSERT_EQ(c.attempts, lines.size()) << c.name;
    for (const std::wstring& line : lines) EXPECT_EQ(L"\"ffprobe\" \"-v\" \"error\"", line) << c.name;
    if (started) EXPECT_EQ(42u, process.dwProcessId) << c.name;
    else EXPECT_EQ(c.error, error) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Answers, StartProcessTest, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace orvane_test
