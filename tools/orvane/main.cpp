/*
 * orvane: the command-line host of the Orvane filter. Parses the command
 * line, runs the command, and turns a failure into its message on stderr and
 * its exit code (tool_error.h).
 */
#include "command_line.h"
#include "console.h"
#include "tool_error.h"

#include <exception>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    try {
        std::vector<std::wstring> args(argv + 1, argv + argc);
        CommandLine command_line = ParseCommandLine(args);
        switch (command_line.command) {
        case CommandLine::Command::Help:
            Write(OutputStream::Out, kUsageText);
            break;
        case CommandLine::Command::Apply:
            RunApply(command_line.apply);
            break;
        case CommandLine::Command::Params:
            RunParams(command_line.params);
            break;
        }
        return static_cast<int>(ExitCode::Success);
    } catch (const ToolError& error) {
        Write(OutputStream::Err, L"orvane: " + error.Message() + L"\n");
        return static_cast<int>(error.Code());
    } catch (const std::exception& error) {
        std::string what = error.what();
        Write(OutputStream::Err, L"orvane: " + std::wstring(what.begin(), what.end()) + L"\n");
        return static_cast<int>(ExitCode::Failed);
    }
}
