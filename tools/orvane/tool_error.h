/*
 * ToolError: a failure that ends the command, with the exit code it maps to
 * and the one-line message shown on stderr. Thrown by the steps of a command,
 * caught once in main; RAII undoes whatever was started (graph, temporary
 * output file, module). Never thrown across a COM boundary.
 * Also the helpers that put numbers and system errors into messages.
 */
#ifndef ORVANE_TOOLS_ORVANE_TOOL_ERROR_H
#define ORVANE_TOOLS_ORVANE_TOOL_ERROR_H

#include <windows.h>

#include <cstdint>
#include <string>

// The exit codes of orvane, one per kind of failure, so scripts can tell them
// apart. `orvane --help` lists them (command_line.cpp); keep that text in
// step. 5 is left out on purpose: Wine reports a crashed program with it.
enum class ExitCode : int {
    Success = 0,
    Failed = 1,              // the platform failed while building or running the graph
    Usage = 2,               // unknown command or option, missing or extra argument
    InputUnreadable = 3,     // INPUT is missing, a folder, or cannot be opened
    InputNotVideo = 4,       // the platform cannot turn INPUT into RGB24 video
    PluginUnusable = 6,      // the plug-in does not load or has no plugMain
    PluginRefused = 7,       // the plug-in refused to initialise or instantiate
    BadParameter = 8,        // --param: malformed, unknown index, value not in 0..1
    OutputExists = 9,        // OUTPUT exists and --force was not given
    OutputUnwritable = 10,   // OUTPUT cannot be written (folder missing, write failed)
    FilterUnavailable = 11,  // the Orvane filter is neither registered nor beside orvane.exe
};

class ToolError {
public:
    ToolError(ExitCode code, std::wstring message) : m_code(code), m_message(std::move(message)) {}

    ExitCode Code() const { return m_code; }
    const std::wstring& Message() const { return m_message; }

private:
    ExitCode m_code;
    std::wstring m_message;
};

// "0x8000FFFF": eight hex digits, the way result codes are written everywhere.
std::wstring Hex(uint32_t value);

// "0x80070002 (The system cannot find the file specified.)", or the bare code
// when the system has no text for it.
std::wstring DescribeResult(HRESULT hr);

// The same for a Win32 error code (GetLastError).
std::wstring DescribeLastError(DWORD error);

#endif
