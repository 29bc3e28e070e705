/*
 * The command line of orvane, parsed into what one command needs (the
 * commands are commands.h's), and the help text. Only the form of the
 * arguments is checked here (files and plug-ins are checked by the
 * commands): unknown commands and options, missing, extra or empty
 * arguments (ExitCode::Usage), and --param settings that are malformed or
 * out of 0..1 (ExitCode::BadParameter), all thrown as ToolError.
 */
#ifndef ORVANE_TOOLS_ORVANE_COMMANDS_COMMAND_LINE_H
#define ORVANE_TOOLS_ORVANE_COMMANDS_COMMAND_LINE_H

#include "tools/host/plugin_parameters.h"

#include <windows.h>

#include <string>
#include <vector>

// Seconds without progress after which a run gives up, or a plug-in being
// examined counts as not answering (--timeout); 0: never.
constexpr DWORD kDefaultTimeoutSeconds = 30;

struct ApplyOptions {
    std::wstring plugin;
    std::vector<ParameterSetting> parameters;  // in command-line order
    bool quiet = false;
    bool force = false;
    DWORD timeout_seconds = kDefaultTimeoutSeconds;
    std::wstring input;
    std::wstring output;                       // "-": raw frames on standard output
    std::vector<std::wstring> encoder_options;  // after `--`, INPUT and OUTPUT: ffmpeg's output options
    std::wstring completion_record;             // --completion-record FILE; empty: none
};

struct ParamsOptions {
    std::wstring plugin;
    DWORD timeout_seconds = kDefaultTimeoutSeconds;  // for the plug-in to answer each call
};

struct PluginsOptions {
    DWORD timeout_seconds = kDefaultTimeoutSeconds;  // for each plug-in to answer each call
};

constexpr wchar_t kProbeCommand[] = L"__probe";

// The child process `plugins` and `params` examine one plug-in in
// (probe_child.h): `orvane __probe [--display] [--timeout S] GIVEN PATH`, not
// listed in the help.
struct ProbeOptions {
    std::wstring given;  // the plug-in as the user named it, for messages
    std::wstring path;   // its full path
    bool display = false;
    DWORD timeout_seconds = 0;  // the child's own last resort; its parent keeps the real limit
};

struct InfoOptions {
    std::wstring input;
    DWORD timeout_seconds = kDefaultTimeoutSeconds;
};

struct PlayOptions {
    std::wstring plugin;                        // empty: the video as it is, until a plug-in is chosen
    std::vector<ParameterSetting> parameters;  // in command-line order
    bool loop = false;
    LONGLONG start = 0;  // 100 ns units
    std::wstring input;
};

struct CommandLine {
    enum class Command { Help, Version, Apply, Params, Plugins, Info, Play, Probe };
    Command command = Command::Help;
    ApplyOptions apply;      // when command is Apply
    ParamsOptions params;    // when command is Params
    PluginsOptions plugins;  // when command is Plugins
    InfoOptions info;        // when command is Info
    PlayOptions play;        // when command is Play
    ProbeOptions probe;      // when command is Probe
};

// args are the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::wstring>& args);

// The text `orvane --help` prints: commands, options and exit codes.
extern const wchar_t kUsageText[];

// The line `orvane --version` prints: "orvane 1.0.0 (32-bit)".
std::wstring VersionLine();

#endif
