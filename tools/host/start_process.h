/*
 * CreateProcessW, tried again when the platform loses the child while it
 * starts. Wine answers ERROR_INTERNAL_ERROR when the new process ends before
 * it has finished starting, before any of the program has run; on a busy
 * machine that happens about once in some thousands of starts, and the next
 * start of the same program works. Any other failure is the answer.
 * Header-only, so the tool's tests start orvane.exe the way the tool starts
 * ffmpeg.
 */
#ifndef ORVANE_TOOLS_HOST_START_PROCESS_H
#define ORVANE_TOOLS_HOST_START_PROCESS_H

#include <windows.h>

#include <string>

// Starts in all, for a child lost as it starts.
constexpr int kProcessStartAttempts = 3;

// The start through `create`, which takes CreateProcessW's arguments (the
// tests give a stand-in). On failure GetLastError() is the last attempt's.
template <typename Create>
BOOL StartProcessWith(Create create, const std::wstring& program, const std::wstring& command_line,
                      BOOL inherit_handles, DWORD flags, STARTUPINFOW* startup, PROCESS_INFORMATION* process)
{
    for (int attempt = 1;; ++attempt) {
        // CreateProcessW may write into the line: each attempt gets it whole.
        std::wstring line = command_line;
        if (create(program.c_str(), &line[0], nullptr, nullptr, inherit_handles, flags, nullptr, nullptr, startup,
                   process))
            return TRUE;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kProcessStartAttempts) return FALSE;
    }
}

inline BOOL StartProcess(const std::wstring& program, const std::wstring& command_line, BOOL inherit_handles,
                         DWORD flags, STARTUPINFOW* startup, PROCESS_INFORMATION* process)
{
    return StartProcessWith(CreateProcessW, program, command_line, inherit_handles, flags, startup, process);
}

#endif
