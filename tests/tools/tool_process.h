/*
 * Runs orvane.exe (or a copy of it) as a child process, the way a user or a
 * script does, and hands back its exit code and what it wrote. Arguments are
 * UTF-8, so paths outside the ANSI code page reach the child intact. The
 * child inherits this process's environment, so a probe plug-in it loads
 * reports to the test's ProbeLog, and a ScopedEnvironment setting reaches it.
 *
 *   ScopedEnvironment crash_at("ORVANE_CRASH_AFTER", "0");
 *   ToolRun run = RunTool(OrvanePath(), {"apply", "--plugin", plugin, in, out});
 *   EXPECT_EQ(0u, run.exit_code) << run.err;
 */
#ifndef ORVANE_TESTS_WINDOWS_TOOLS_TOOL_PROCESS_H
#define ORVANE_TESTS_WINDOWS_TOOLS_TOOL_PROCESS_H

#include <windows.h>

#include "tools/host/utf8.h"

#include <string>
#include <vector>

namespace orvane_test {

struct ToolRun {
    DWORD exit_code = 0;
    std::string out;        // stdout, CRLF turned into LF
    std::string err;        // stderr, likewise
    std::string out_bytes;  // stdout exactly as written (frames of `apply ... -`)
};

// Sets an environment variable (empty value: removes it) for the lifetime
// of the object, then restores what it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::string m_name;
    std::string m_previous;
    bool m_bHadValue;
};

// UTF-8 text as the W functions take it, and back: the tool's own conversions.
inline std::wstring WideUtf8(const std::string& text) { return ::FromUtf8(text); }
using ::Utf8;

// orvane.exe of this build tree.
std::string OrvanePath();

// Starts program with args (UTF-8, quoted for CommandLineToArgvW), waits for
// it and collects its output. A program that cannot start gives exit code ~0u and
// the reason in err.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args);

}  // namespace orvane_test

#endif
