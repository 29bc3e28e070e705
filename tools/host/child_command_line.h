/*
 * The command line of a child process, built from its arguments so that
 * CommandLineToArgvW (and Wine, for a Unix program) gives each back
 * unchanged: no argument can add or change another. Header-only, so the
 * tool's tests start orvane.exe by the same rules the tool starts ffmpeg.
 */
#ifndef ORVANE_TOOLS_HOST_CHILD_COMMAND_LINE_H
#define ORVANE_TOOLS_HOST_CHILD_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <vector>

// One argument in quotes; backslashes are doubled only where a quote follows.
inline std::wstring QuoteArgument(const std::wstring& arg)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The arguments quoted and joined by spaces, the program first.
inline std::wstring ChildCommandLine(const std::vector<std::wstring>& args)
{
    std::wstring line;
    for (const std::wstring& arg : args) line += (line.empty() ? L"" : L" ") + QuoteArgument(arg);
    return line;
}

#endif
