/*
 * ToolError: a failure that ends the command, with the exit code it maps to
 * and the one-line message shown on stderr. Thrown by the steps of a command,
 * caught once in main; RAII undoes whatever was started (graph, temporary
 * output file, encoder, module). Never thrown across a COM boundary.
 * Also the helpers that put result codes into messages, in words.
 */
#ifndef ORVANE_TOOLS_HOST_TOOL_ERROR_H
#define ORVANE_TOOLS_HOST_TOOL_ERROR_H

#include <windows.h>

#include <cstdint>
#include <string>

// The exit codes of orvane, one per kind of failure, so scripts can tell them
// apart. `orvane --help` lists them (command_line.cpp) and so does the
// README; keep both in step. 5 is left out on purpose: Wine reports a crashed
// program with it.
enum class ExitCode : int {
    Success = 0,
    Failed = 1,              // the platform failed while building or running the graph
    Usage = 2,               // unknown command or option, missing, extra or empty argument
    InputUnreadable = 3,     // INPUT is missing, a folder, or cannot be opened
    InputNotVideo = 4,       // the platform cannot turn INPUT into RGB24 video, or it gave no frame
    PluginUnusable = 6,      // the plug-in is not found, does not load (other bitness) or has no plugMain
    PluginRefused = 7,       // the plug-in refused to initialise or instantiate, takes neither 24- nor 32-bit
                             // frames, or needs more input frames than one
    BadParameter = 8,        // --param: malformed, unknown index or name, value not in 0..1
    OutputExists = 9,        // OUTPUT exists and --force was not given
    OutputUnwritable = 10,   // OUTPUT cannot be written (folder missing, disk full, write failed)
    FilterUnavailable = 11,  // the Orvane filter is neither registered nor beside orvane.exe
    PluginCrashed = 12,      // the plug-in (or code it called) crashed, or tried to end the process
    NoAnswer = 13,           // nothing happened for --timeout seconds: the plug-in or the platform stopped answering
    EncoderFailed = 14,      // OUTPUT needs ffmpeg, which is missing or failed
    Interrupted = 130,       // Ctrl-C (128 + SIGINT, as shells report it)
    Terminated = 143,        // Ctrl-Break, console closed, log-off (128 + SIGTERM)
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

// A result code in words: "0x80070070 (There is not enough space on the
// disk.)", "0x80040217 VFW_E_CANNOT_CONNECT (no combination of filters
// could make the connection)"; the bare code only when neither the system
// nor our own table knows it.
std::wstring DescribeResult(HRESULT hr);

// The same for a Win32 error code (GetLastError).
std::wstring DescribeLastError(DWORD error);

#endif
