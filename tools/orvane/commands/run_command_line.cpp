/*
 * The command line run: parsed, the command it names run, and a failure
 * turned into its one `orvane:` line on stderr and its exit code
 * (tool_error.h). Ends that come from outside a command's steps (Ctrl-C, a
 * crash, a timeout) are run_guard.h's.
 */
#include "tools/orvane/commands/commands.h"

#include "tools/host/console.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include <exception>
#include <string>
#include <vector>

namespace {

int Finish(ExitCode code, const std::wstring& line)
{
    // A handler ending the process prints its own line; this one then waits for it.
    if (!run_guard::ClaimFinalWord()) Sleep(INFINITE);
    if (!line.empty()) Write(OutputStream::Err, L"orvane: " + line + L"\n");
    return static_cast<int>(code);
}

}  // namespace

int RunCommandLine(const std::vector<std::wstring>& args)
{
    try {
        CommandLine command_line = ParseCommandLine(args);
        switch (command_line.command) {
        case CommandLine::Command::Help:
            Write(OutputStream::Out, kUsageText);
            break;
        case CommandLine::Command::Version:
            Write(OutputStream::Out, VersionLine() + L"\n");
            break;
        case CommandLine::Command::Apply:
            RunApply(command_line.apply);
            break;
        case CommandLine::Command::Params:
            RunParams(command_line.params);
            break;
        case CommandLine::Command::Plugins:
            RunPlugins(command_line.plugins);
            break;
        case CommandLine::Command::Probe:
            RunProbe(command_line.probe);
            break;
        case CommandLine::Command::Info:
            RunInfo(command_line.info);
            break;
        case CommandLine::Command::Play:
            RunPlay(command_line.play);
            break;
        }
        return Finish(ExitCode::Success, L"");
    } catch (const ToolError& error) {
        return Finish(error.Code(), error.Message());
    } catch (const std::exception& error) {
        std::string what = error.what();
        return Finish(ExitCode::Failed, std::wstring(what.begin(), what.end()));
    }
}
