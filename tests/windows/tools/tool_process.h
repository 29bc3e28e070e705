/*
 * Runs orvane.exe (or a copy of it) as a child process, the way a user or a
 * script does, and hands back its exit code and what it wrote. The child
 * inherits this process's environment, so a probe plug-in it loads reports
 * to the test's ProbeLog.
 *
 *   ToolRun run = RunTool(OrvanePath(), {"apply", "--plugin", plugin, in, out});
 *   EXPECT_EQ(0u, run.exit_code) << run.err;
 */
#ifndef ORVANE_TESTS_WINDOWS_TOOLS_TOOL_PROCESS_H
#define ORVANE_TESTS_WINDOWS_TOOLS_TOOL_PROCESS_H

#include <windows.h>

#include <string>
#include <vector>

namespace orvane_test {

struct ToolRun {
    DWORD exit_code = 0;
    std::string out;  // stdout, CRLF turned into LF
    std::string err;  // stderr, likewise
};

// orvane.exe of this build tree.
std::string OrvanePath();

// Starts program with args (quoted for CommandLineToArgvW), waits for it and
// collects its output. A program that cannot start gives exit code ~0u and
// the reason in err.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args);

}  // namespace orvane_test

#endif
