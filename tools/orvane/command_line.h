/*
 * The command line of orvane, parsed into what one command needs, the help
 * text, and the commands the parsed line selects. Only the form of the
 * arguments is checked here (files and plug-ins are checked by the
 * commands): unknown commands and options, missing, extra or empty arguments
 * (ExitCode::Usage), and --param settings that are malformed or out of 0..1
 * (ExitCode::BadParameter), all thrown as ToolError.
 */
#ifndef ORVANE_TOOLS_ORVANE_COMMAND_LINE_H
#define ORVANE_TOOLS_ORVANE_COMMAND_LINE_H

#include <windows.h>

#include <string>
#include <vector>

// One --param INDEX=VALUE or NAME=VALUE.
struct ParameterSetting {
    std::wstring text;     // as given, for messages
    std::wstring origin;   // where it was given ("--param", "params"), for messages
    bool by_name = false;  // NAME=VALUE: `name` is set, `index` is found later
    std::wstring name;
    DWORD index = 0;
    float value = 0.0f;  // 0..1
};

// One setting as --param takes it, given in `origin` (the option or
// parameter the user wrote it in, which messages name); ToolError(BadParameter)
// when it is malformed or its value lies outside 0..1.
ParameterSetting ParseParameter(const std::wstring& setting, const std::wstring& origin = L"--param");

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

// The commands. Each throws ToolError for a failure and returns only on success.
// orvane apply: runs INPUT through the plug-in into OUTPUT.
void RunApply(const ApplyOptions& options);
// orvane params: prints the plug-in's parameter table.
void RunParams(const ParamsOptions& options);
// orvane plugins: lists the plug-ins --plugin NAME finds.
void RunPlugins(const PluginsOptions& options);
// orvane __probe: examines one plug-in for its parent (probe_child.h).
void RunProbe(const ProbeOptions& options);
// orvane info: prints what the platform delivers of INPUT, as key=value lines.
void RunInfo(const InfoOptions& options);
// orvane play: shows INPUT through the plug-in in a window, with its sound, until it ends or is closed.
void RunPlay(const PlayOptions& options);

#endif
