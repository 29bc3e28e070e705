/*
 * Parsing of orvane's arguments: the commands with their options, in any
 * order before the positional arguments they mix with. `--` ends the
 * options, so a file named like an option can still be given; for apply,
 * whatever follows `--` once INPUT and OUTPUT are known is handed to ffmpeg.
 */
#include "tools/orvane/commands/command_line.h"

#include "tools/host/text.h"
#include "tools/host/tool_error.h"

#include "orvane_version.h"

#include <cwchar>

namespace {

// Throws on every path, and [[noreturn]] lets callers rely on it: the checks below have no else or
// return after a call, so the code following one may assume that the check passed.
[[noreturn]] void UsageError(const std::wstring& message)
{
    throw ToolError(ExitCode::Usage, message + L" (orvane --help shows the usage)");
}

// Tested on the first argument only, where a bare `help` or `/?` also counts. Later arguments are
// matched against --help and -h alone, so a file named help can still be given as INPUT.
bool IsHelp(const std::wstring& arg) { return arg == L"--help" || arg == L"-h" || arg == L"/?" || arg == L"help"; }

// Accepts digits alone, because wcstoul would skip leading spaces, take a sign and stop silently
// at the first foreign character: "30s" must fail here rather than be read as 30.
bool IsWholeNumber(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

DWORD ParseTimeout(const std::wstring& text)
{
    // Seven digits allow at most 9999999, which fits a DWORD, so the conversion below cannot
    // overflow. The length counts leading zeros too: "00000030" is refused.
    if (!IsWholeNumber(text) || text.size() > 7)
        UsageError(L"--timeout '" + text + L"': expected whole seconds, 0 for no limit");
    return static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
}

// Walks the arguments of one command: options (with their values) and
// positional arguments.
class ArgumentReader {
public:
    // Keeps a reference, not a copy: the vector must outlive the reader, so a temporary must not
    // be passed.
    explicit ArgumentReader(const std::vector<std::wstring>& args) : m_args(args) {}

    // Moves to the next argument and classifies it, returning false at the end. The state of the
    // previous argument is cleared first, so that a value given with '=' cannot leak into the next
    // option.
    bool Next()
    {
        if (m_next >= m_args.size()) return false;
        m_current = m_args[m_next++];
        m_value.clear();
        m_bHasValue = false;
        m_bIsOption = false;
        // Only the first `--` is swallowed; a second one is an ordinary argument. The flag is set
        // before the call, so this recursion goes one level deep at most, and a `--` at the very
        // end simply gives false.
        if (!m_bOptionsEnded && m_current == L"--") {
            m_bOptionsEnded = true;
            return Next();
        }
        // A lone "-" is too short to be an option and stays positional, which is how apply can
        // receive it as OUTPUT for standard output.
        if (!m_bOptionsEnded && m_current.size() > 1 && m_current[0] == L'-') {
            m_bIsOption = true;
            size_t equals = m_current.find(L'=');
            // Only long options are split, and at the first '=': `--param=3=0.5` becomes the
            // option --param with the value "3=0.5". A short form such as `-q=1` stays whole and
            // so matches no known option.
            if (m_current.compare(0, 2, L"--") == 0 && equals != std::wstring::npos) {
                // The value has to be copied out before the resize below cuts it off together with
                // the '='.
                m_value = m_current.substr(equals + 1);
                m_current.resize(equals);
                // Kept apart from the text of the value, since `--quiet=` carries an empty value
                // and must still be refused by NoValue.
                m_bHasValue = true;
            }
        }
        return true;
    }

    bool IsOption() const { return m_bIsOption; }
    bool OptionsEnded() const { return m_bOptionsEnded; }
    const std::wstring& Current() const { return m_current; }

    // The value of the current option: after '=' or the next argument.
    std::wstring OptionValue(const wchar_t* what)
    {
        // Without '=', the next argument is consumed whatever it looks like, a leading '-' or `--`
        // included. The flag is not set here, so a second call for the same option would consume
        // another argument: call this once per option.
        if (!m_bHasValue) {
            if (m_next >= m_args.size()) UsageError(m_current + L" needs " + what);
            m_value = m_args[m_next++];
        }
        // Catches both `--plugin=` and `--plugin ""`. Callers build on the result never being
        // empty: they use an empty string to mean that the option was not given.
        if (m_value.empty()) UsageError(m_current + L" needs " + what);
        return m_value;
    }

    // A flag takes no value.
    void NoValue() const
    {
        // Each flag's branch has to call this; otherwise `--loop=no` would be accepted and switch
        // looping on.
        if (m_bHasValue) UsageError(m_current + L" takes no value");
    }

private:
    const std::vector<std::wstring>& m_args;
    size_t m_next = 1;  // args[0] is the command
    std::wstring m_current;
    std::wstring m_value;
    bool m_bHasValue = false;
    bool m_bIsOption = false;
    // Once set it stays set, so everything after `--` is reported as not being an option, whatever
    // it starts with.
    bool m_bOptionsEnded = false;
};

// A non-empty *plugin marks the option as already seen, which works because OptionValue refuses
// empty values. The value is read first, so a second --plugin without one is reported as lacking
// its value, not as a repetition.
void SetPlugin(ArgumentReader& reader, std::wstring* plugin)
{
    std::wstring value = reader.OptionValue(L"a plug-in file or name");
    if (!plugin->empty()) UsageError(L"--plugin is given twice");
    *plugin = value;
}

void AddParameter(std::vector<ParameterSetting>* parameters, const std::wstring& setting)
{
    ParameterSetting parsed = ParseParameter(setting);
    for (const ParameterSetting& earlier : *parameters) {
        // Like is compared with like: names without regard to case, indexes by number. A name and
        // an index meaning the same parameter, as in `--param 0=1 --param Level=0.5`, cannot be
        // matched here, because the index behind a name is not known until the plug-in's
        // parameters are.
        bool same = parsed.by_name ? earlier.by_name && Lower(earlier.name) == Lower(parsed.name)
                                   : !earlier.by_name && earlier.index == parsed.index;
        if (same) throw ToolError(ExitCode::BadParameter, L"--param '" + setting + L"': this parameter is already set");
    }
    parameters->push_back(parsed);
}

// --start: seconds ("90", "12.5") or a clock time ("1:30", "0:01:30.5"), in 100 ns units.
LONGLONG ParseStart(const std::wstring& text)
{
    // Leaves ParseStart by exception, so the checks that call it need no return after it.
    auto bad = [&text]() { UsageError(L"--start '" + text + L"': expected seconds (12.5) or a time (1:30, 1:02:03.5)"); };
    // The character set keeps out what wcstod would otherwise take: signs, exponents, spaces,
    // hexadecimal, "inf" and "nan".
    if (text.empty() || text.size() > 24 || text.find_first_not_of(L"0123456789:.") != std::wstring::npos) bad();
    double seconds = 0.0;
    size_t fields = 0;
    // The condition is <= so that a trailing colon is still looked at: for "1:" the second round
    // starts at 2, the text's length, finds an empty field and refuses it. With < the loop would
    // end and accept the text as 1.
    for (size_t start = 0; start <= text.size(); ++fields) {
        size_t colon = text.find(L':', start);
        const bool last = colon == std::wstring::npos;
        const std::wstring field = text.substr(start, last ? std::wstring::npos : colon - start);
        // Only the last field may carry a fraction; the ones after the first count up to 59.
        if (field.empty() || (!last && field.find(L'.') != std::wstring::npos) || field.front() == L'.' ||
            field.find(L'.') != field.rfind(L'.'))
            bad();
        const double value = std::wcstod(field.c_str(), nullptr);
        // The first field has no upper limit, so "90:00" is 5400 seconds, while "1:60" is refused.
        if (fields > 0 && value >= 60.0) bad();
        // Each further field moves the earlier ones up by a factor of 60: "1:02:03.5" goes 1, then
        // 1 * 60 + 2 = 62, then 62 * 60 + 3.5 = 3723.5 seconds.
        seconds = seconds * 60.0 + value;
        if (last) break;
        start = colon + 1;
    }
    // The break skips the loop's increment, so `fields` is the number of colons: 2 for h:m:s, and
    // more is refused. The bound of 1e9 seconds keeps the product below at about 1e16, well inside
    // a LONGLONG.
    if (fields > 2 || seconds > 1e9) bad();
    // Adding 0.5 before the cast rounds to the nearest unit instead of cutting off: 12.5 seconds
    // give 125000000.
    return static_cast<LONGLONG>(seconds * 1e7 + 0.5);
}

// An empty argument counts as positional in the reader, so it passes the count checks and is only
// caught here, with `role` naming it in the message.
std::wstring RequireNonEmpty(const std::wstring& value, const wchar_t* role)
{
    if (value.empty()) UsageError(std::wstring(role) + L" is an empty argument");
    return value;
}

// The child's line is the parent's own making: its form is checked all the
// same, so a mistyped one ends as a usage error rather than a guess.
CommandLine ParseProbe(const std::vector<std::wstring>& args)
{
    CommandLine result;
    result.command = CommandLine::Command::Probe;
    ArgumentReader reader(args);
    std::vector<std::wstring> positional;
    while (reader.Next()) {
        // A GIVEN or PATH that starts with '-' is taken as an option unless `--` stands before it.
        if (!reader.IsOption()) {
            positional.push_back(reader.Current());
        } else if (reader.Current() == L"--display") {
            reader.NoValue();
            result.probe.display = true;
        } else if (reader.Current() == L"--timeout") {
            // Without this option the limit stays at the 0 of ProbeOptions, not at
            // kDefaultTimeoutSeconds as for the other commands.
            result.probe.timeout_seconds = ParseTimeout(reader.OptionValue(L"SECONDS"));
        } else {
            UsageError(L"unknown option '" + reader.Current() + L"' for " + kProbeCommand);
        }
    }
    if (positional.size() != 2) UsageError(std::wstring(kProbeCommand) + L" needs GIVEN and PATH");
    result.probe.given = RequireNonEmpty(positional[0], L"GIVEN");
    result.probe.path = RequireNonEmpty(positional[1], L"PATH");
    return result;
}

}  // namespace

// Settles help, version and the probe by the first argument, then reads the rest in one loop
// shared by the five other commands and checks what depends on the whole line afterwards. Of the
// option structs, only those belonging to the returned command are meaningful.
CommandLine ParseCommandLine(const std::vector<std::wstring>& args)
{
    CommandLine result;
    if (args.empty()) UsageError(L"no command given");
    const std::wstring& command = args[0];
    // A fresh CommandLine already stands for Help. Whatever follows is ignored, whereas the
    // version command refuses further arguments.
    if (IsHelp(command)) return result;
    if (command == L"--version" || command == L"-V" || command == L"version") {
        if (args.size() > 1) UsageError(L"unexpected argument '" + args[1] + L"'");
        result.command = CommandLine::Command::Version;
        return result;
    }
    if (command == kProbeCommand) return ParseProbe(args);
    if (command == L"apply")
        result.command = CommandLine::Command::Apply;
    else if (command == L"params")
        result.command = CommandLine::Command::Params;
    else if (command == L"plugins")
        result.command = CommandLine::Command::Plugins;
    else if (command == L"info")
        result.command = CommandLine::Command::Info;
    else if (command == L"play")
        result.command = CommandLine::Command::Play;
    else if (!command.empty() && command[0] == L'-')
        UsageError(L"unknown option '" + command + L"'; a command (apply, info, params, play, plugins) comes first");
    else
        UsageError(L"unknown command '" + command + L"'");

    // A copy, because --help inside the loop changes result.command; these flags and the switch
    // below go by the command that was typed.
    const CommandLine::Command which = result.command;
    const bool apply = which == CommandLine::Command::Apply;
    const bool play = which == CommandLine::Command::Play;
    // These flags guard the option branches in the loop: an option the command does not take falls
    // through to the unknown option error, even if another command knows it.
    const bool takes_plugin = apply || play || which == CommandLine::Command::Params;
    // Play goes on as long as the window is open: nothing to time out.
    const bool takes_timeout = !play;
    std::wstring plugin;
    DWORD timeout = kDefaultTimeoutSeconds;
    std::vector<std::wstring> positional;
    ArgumentReader reader(args);
    while (reader.Next()) {
        // Refers to the reader's own string, which Next() overwrites. OptionValue leaves it alone,
        // so it still names the option after the value has been read.
        const std::wstring& arg = reader.Current();
        if (!reader.IsOption()) {
            // In `in.avi out.mp4 -- -crf 18` both positions are filled when `--` comes, so "-crf"
            // and "18" go to ffmpeg. In `-- -in.avi out.mp4 -crf 18` the first two arguments fill
            // them and the rest goes to ffmpeg. Without `--` a third argument stays positional and
            // is refused below.
            if (apply && reader.OptionsEnded() && positional.size() >= 2)
                result.apply.encoder_options.push_back(arg);
            else
                positional.push_back(arg);
        } else if (arg == L"--help" || arg == L"-h") {
            // Returns before the checks after the loop, so `orvane apply --help` works without
            // --plugin or files. An error in an earlier argument is still thrown first.
            reader.NoValue();
            result.command = CommandLine::Command::Help;
            return result;
        } else if (takes_plugin && arg == L"--plugin") {
            SetPlugin(reader, &plugin);
        } else if (takes_timeout && arg == L"--timeout") {
            // A repeated --timeout is no error: the last one counts, unlike --plugin and
            // --completion-record, which may be given once.
            timeout = ParseTimeout(reader.OptionValue(L"SECONDS"));
        } else if ((apply || play) && arg == L"--param") {
            AddParameter(apply ? &result.apply.parameters : &result.play.parameters,
                         reader.OptionValue(L"INDEX=VALUE or NAME=VALUE"));
        } else if (play && arg == L"--loop") {
            reader.NoValue();
            result.play.loop = true;
        } else if (play && arg == L"--start") {
            result.play.start = ParseStart(reader.OptionValue(L"TIME"));
        } else if (apply && (arg == L"--quiet" || arg == L"-q")) {
            reader.NoValue();
            result.apply.quiet = true;
        } else if (apply && (arg == L"--force" || arg == L"-f" || arg == L"-y")) {
            reader.NoValue();
            result.apply.force = true;
        } else if (apply && arg == L"--completion-record") {
            if (!result.apply.completion_record.empty()) UsageError(L"--completion-record is given twice");
            result.apply.completion_record = reader.OptionValue(L"a FILE");
        } else {
            UsageError(L"unknown option '" + arg + L"' for " + command);
        }
    }

    // Can only be judged after the loop, since --plugin may stand anywhere among the options. Play
    // is exempt because it can start without a plug-in.
    if (takes_plugin && !play && plugin.empty()) UsageError(command + L" needs --plugin FILE");
    switch (which) {
    case CommandLine::Command::Apply:
        if (positional.size() < 2) UsageError(L"apply needs INPUT and OUTPUT");
        // Reached with more than two only when no `--` came before the extra argument; otherwise
        // it would have gone to encoder_options.
        if (positional.size() > 2) UsageError(L"unexpected argument '" + positional[2] + L"'");
        result.apply.plugin = plugin;
        result.apply.timeout_seconds = timeout;
        result.apply.input = RequireNonEmpty(positional[0], L"INPUT");
        result.apply.output = RequireNonEmpty(positional[1], L"OUTPUT");
        break;
    case CommandLine::Command::Play:
        if (positional.empty()) UsageError(L"play needs INPUT");
        if (positional.size() > 1) UsageError(L"unexpected argument '" + positional[1] + L"'");
        // Checked here rather than at --param, so that --param may stand before --plugin on the
        // line.
        if (!result.play.parameters.empty() && plugin.empty()) UsageError(L"--param needs --plugin");
        result.play.plugin = plugin;
        result.play.input = RequireNonEmpty(positional[0], L"INPUT");
        break;
    case CommandLine::Command::Info:
        if (positional.empty()) UsageError(L"info needs INPUT");
        if (positional.size() > 1) UsageError(L"unexpected argument '" + positional[1] + L"'");
        result.info.input = RequireNonEmpty(positional[0], L"INPUT");
        result.info.timeout_seconds = timeout;
        break;
    // Params and Plugins end here, as the other commands have their own case or have returned
    // earlier. Neither takes positional arguments, and both structs are filled because each
    // command reads only its own.
    default:
        if (!positional.empty()) UsageError(L"unexpected argument '" + positional[0] + L"'");
        result.params.plugin = plugin;
        result.params.timeout_seconds = timeout;
        result.plugins.timeout_seconds = timeout;
        break;
    }
    return result;
}

std::wstring VersionLine()
{
    // ORVANE_VERSION_TEXT has to be a string literal, since the compiler joins it to the one
    // before it. The bitness is that of this build, which matters to users because a process can
    // load only plug-in DLLs of its own bitness.
    return std::wstring(L"orvane " ORVANE_VERSION_TEXT) + (sizeof(void*) == 8 ? L" (64-bit)" : L" (32-bit)");
}

// The exit codes listed here are those of tool_error.h.
const wchar_t kUsageText[] =
    L"orvane: applies a FreeFrame 1.0 video effect to a video file through the Orvane filter.\n"
    L"\n"
    L"Usage:\n"
    L"  orvane apply --plugin PLUGIN [--param P=VALUE ...] [--quiet] [--force] [--timeout SECONDS]\n"
    L"               [--completion-record FILE] INPUT OUTPUT [-- FFMPEG-OPTIONS ...]\n"
    L"      Runs every frame of INPUT through the plug-in and writes OUTPUT:\n"
    L"        OUTPUT.avi  uncompressed RGB24 video with INPUT's frame rate and frame count;\n"
    L"                    video only (INPUT's sound is not kept).\n"
    L"        OUTPUT.mp4, .mkv, .mov, .webm (any other extension)\n"
    L"                    encoded by ffmpeg from the processed frames, with INPUT's sound\n"
    L"                    (copied when the container takes it, else encoded). Options after\n"
    L"                    `--` go to ffmpeg's output (such as -- -crf 18 -preset slow).\n"
    L"        -           the processed frames on standard output, nothing else: raw BGR24,\n"
    L"                    top-down, rows of 3 x width bytes with no padding, one frame after\n"
    L"                    another (orvane info gives the size and rate); messages go to stderr.\n"
    L"      --plugin PLUGIN      a plug-in file, or a NAME found as NAME.dll in the folders of\n"
    L"                           ORVANE_PLUGIN_PATH (';'-separated) or in plugins\\ beside orvane.exe.\n"
    L"      --param P=VALUE      sets the plug-in's parameter P (its index, or its name in any\n"
    L"                           case) to VALUE (0..1) before the first frame; once per parameter.\n"
    L"      --quiet, -q          prints nothing but errors (no progress, no summary).\n"
    L"      --force, -f, -y      replaces OUTPUT if it exists.\n"
    L"      --timeout SECONDS    gives up when nothing happens for SECONDS (default 30; 0: never).\n"
    L"      --completion-record FILE\n"
    L"                           writes FILE once the run has succeeded to its end (every frame\n"
    L"                           the source produced went through the plug-in into OUTPUT, every\n"
    L"                           write and the read-back succeeded): the lines status=complete and\n"
    L"                           frames=N. A run that ends any other way leaves no FILE (one from\n"
    L"                           before is removed at the start), whatever its exit code says: a\n"
    L"                           program running orvane commits its own work only on FILE.\n"
    L"      OUTPUT appears only when it is complete: it is written under a temporary name in\n"
    L"      the same folder, checked (its size and its frame count read back) and renamed;\n"
    L"      on any failure, Ctrl-C or a crash the temporary file is removed.\n"
    L"  orvane info [--timeout SECONDS] INPUT\n"
    L"      Prints what the platform delivers of INPUT as RGB24, as key=value lines: width,\n"
    L"      height, frame_rate, frame_count, row_order, audio.\n"
    L"  orvane play [--plugin PLUGIN] [--param P=VALUE ...] [--loop] [--start TIME] INPUT\n"
    L"      Plays INPUT through the plug-in in a window, with its sound, on the graph's clock;\n"
    L"      ends with INPUT (or starts again with --loop), or when the window closes. --start\n"
    L"      begins at TIME (seconds, or 1:30). Keys in the window:\n"
    L"        o, right click   the filter's property page (Apply there changes the plug-in)\n"
    L"        up, down         choose a parameter; left, right change it by 1/32\n"
    L"                         (with shift 1/256); 0 resets it to its default\n"
    L"        n, p             next, previous plug-in of its folder; b bypasses the effect\n"
    L"        space            pause; while paused , and . step one frame back and forward\n"
    L"        ctrl+left/right  seek 5 s; Home: the start; f: full screen; q, Esc: quit\n"
    L"  orvane params --plugin PLUGIN [--timeout SECONDS]\n"
    L"      Lists the plug-in's parameters: index, name, default and its display text.\n"
    L"  orvane plugins [--timeout SECONDS]\n"
    L"      Lists the plug-ins --plugin NAME finds: file, FreeFrame name, 32/64-bit, the\n"
    L"      frames it is run with (24-bit, or 32-bit converted for it), the input frames\n"
    L"      it needs, parameters, and whether orvane can run it here (and if not, why).\n"
    L"      Each plug-in is examined in a process of its own: one that does not answer\n"
    L"      within --timeout seconds (default 30), or crashes, is marked and the rest listed.\n"
    L"  orvane --version, orvane --help\n"
    L"\n"
    L"The filter is created from its registration, or else from Orvane.ax beside orvane.exe.\n"
    L"ffmpeg is ORVANE_FFMPEG, else ffmpeg.exe on PATH, else (under Wine) /usr/bin/ffmpeg.\n"
    L"\n"
    L"Exit codes:\n"
    L"    0  success\n"
    L"    1  the platform failed while building or running the graph\n"
    L"    2  usage: unknown command or option, missing, extra or empty argument\n"
    L"    3  INPUT is missing or cannot be read\n"
    L"    4  INPUT cannot be turned into RGB24 video on this system, or gave no frame\n"
    L"    6  the plug-in is not found, does not load (or is of the other bitness), or has no plugMain\n"
    L"    7  the plug-in refused to initialise or to instantiate, takes neither 24- nor 32-bit\n"
    L"       frames, or needs more input frames than one\n"
    L"    8  a --param is malformed, names a parameter the plug-in lacks, or lies outside 0..1\n"
    L"    9  OUTPUT exists (use --force to replace it)\n"
    L"   10  OUTPUT cannot be written (missing folder, disk full, a failed write or check)\n"
    L"   11  the Orvane filter is neither registered nor beside orvane.exe\n"
    L"   12  the plug-in crashed or ended the process (the message names it, the FreeFrame call\n"
    L"       and the fault)\n"
    L"   13  nothing happened for --timeout seconds: the plug-in or the platform stopped answering\n"
    L"       (the message says which)\n"
    L"   14  OUTPUT needs ffmpeg, which was not found or failed\n"
    L"  130  interrupted (Ctrl-C)\n"
    L"  143  terminated (Ctrl-Break, console closed, log-off; under Wine SIGTERM ends the\n"
    L"       process at once, which a shell also reports as 143)\n";
