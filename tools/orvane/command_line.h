/*
 * The command line of orvane, parsed into what one command needs. Only the
 * form of the arguments is checked here (files and plug-ins are checked by
 * the commands): unknown commands and options, missing or extra arguments
 * (ExitCode::Usage), and --param settings that are malformed or out of 0..1
 * (ExitCode::BadParameter), all thrown as ToolError. Also the help text and
 * the commands the parsed line selects.
 */
#ifndef ORVANE_TOOLS_ORVANE_COMMAND_LINE_H
#define ORVANE_TOOLS_ORVANE_COMMAND_LINE_H

#include <windows.h>

#include <string>
#include <vector>

// One --param INDEX=VALUE.
struct ParameterSetting {
    DWORD index = 0;
    float value = 0.0f;  // 0..1
};

struct ApplyOptions {
    std::wstring plugin;
    std::vector<ParameterSetting> parameters;  // in command-line order, each index once
    bool quiet = false;
    bool force = false;
    std::wstring input;
    std::wstring output;
};

struct ParamsOptions {
    std::wstring plugin;
};

struct CommandLine {
    enum class Command { Help, Apply, Params };
    Command command = Command::Help;
    ApplyOptions apply;    // when command is Apply
    ParamsOptions params;  // when command is Params
};

// args are the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::wstring>& args);

// The text `orvane --help` prints: commands, options and exit codes.
extern const wchar_t kUsageText[];

// The commands. Each throws ToolError for a failure and returns only on success.
// orvane apply: runs INPUT through the plug-in into OUTPUT.
void RunApply(const ApplyOptions& options);
// orvane params: prints the plug-in's parameter table.
void RunParams(const ParamsOptions& options);

#endif
