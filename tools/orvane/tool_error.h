/*
 * ToolError: a failure that ends the command, with the exit code it maps to
 * and the one-line message shown on stderr. Thrown by the steps of a command,
 * caught once in main; RAII undoes whatever was started (graph, temporary
 * output file, module). Never thrown across a COM boundary.
 * Also the helpers that put numbers and system errors into messages.
 */
#ifndef ORVANE_TOOLS_TOOL_ERROR_H
#define ORVANE_TOOLS_TOOL_ERROR_H

#include "exit_codes.h"

#include <windows.h>

#include <cstdint>
#include <string>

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
