/*
 * Parsing of orvane's arguments: `apply` and `params` with their options, in
 * any order before the positional arguments they mix with; `--` ends the
 * options, so a file named like an option can still be given.
 */
#include "command_line.h"

#include "tool_error.h"

#include <cerrno>
#include <cmath>
#include <cwchar>

namespace {

// Turns the words after the program name into one filled CommandLine, or throws a ToolError at the
// first fault it meets. ParseCommandLine picks the command from the first word, then pulls the
// rest one by one from ArgumentReader, which keeps the position and remembers whether `--` has
// gone by. Option values pass through ParseTimeout, SetPlugin and AddParameter; the other words
// pile up as positional arguments. Whether something required is missing is decided only after the
// last word, because options and positional arguments may mix. Faults in a --param setting leave
// with ExitCode::BadParameter, the others with ExitCode::Usage.
[[noreturn]] void UsageError(const std::wstring& message)
{
    throw ToolError(ExitCode::Usage, message + L" (orvane --help shows the usage)");
}

// Quotes the setting as it was typed, so with several --param options the message shows which one
// failed. ParseParameter relies on [[noreturn]]: it goes on after a call as if the bad case were
// gone.
[[noreturn]] void ParameterError(const std::wstring& setting, const std::wstring& reason)
{
    throw ToolError(ExitCode::BadParameter, L"--param '" + setting + L"': " + reason);
}

// Applied to the first argument only. Further along just --help and -h are recognised, so `orvane
// info help` reads a file named help.
bool IsHelp(const std::wstring& arg) { return arg == L"--help" || arg == L"-h" || arg == L"/?" || arg == L"help"; }

bool IsDecimalNumber(const std::wstring& text)
{
    // Plain decimal notation only: wcstod alone would also take "nan", "inf",
    // hex floats and leading blanks.
    if (text.empty()) return false;
    // This limits the characters, not their order: "1e" and "1-2" pass here and are refused by the
    // caller, where wcstod stops before the end of the text.
    for (wchar_t c : text)
        if (!std::wcschr(L"0123456789.eE+-", c)) return false;
    return true;
}

ParameterSetting ParseParameter(const std::wstring& setting)
{
    size_t equals = setting.find(L'=');
    if (equals == std::wstring::npos) ParameterError(setting, L"expected INDEX=VALUE, such as 0=0.5");
    std::wstring index_text = setting.substr(0, equals);
    std::wstring value_text = setting.substr(equals + 1);

    if (index_text.empty() || index_text.size() > 10 ||
        index_text.find_first_not_of(L"0123456789") != std::wstring::npos)
        ParameterError(setting, L"the index must be a whole number, 0 or more");
    unsigned long long index = std::wcstoull(index_text.c_str(), nullptr, 10);
    if (index > 0xFFFFFFFFull) ParameterError(setting, L"the index is too large");

    wchar_t* end = nullptr;
    errno = 0;
    double value = IsDecimalNumber(value_text) ? std::wcstod(value_text.c_str(), &end) : NAN;
    if (!end || *end != L'\0' || errno == ERANGE || !std::isfinite(value))
        ParameterError(setting, L"the value is not a number");
    if (value < 0.0 || value > 1.0) ParameterError(setting, L"the value must lie in 0..1");

    ParameterSetting parsed;
    parsed.index = static_cast<DWORD>(index);
    parsed.value = value == 0.0 ? 0.0f : static_cast<float>(value);  // no -0
    return parsed;
}

// Walks the arguments of one command: options (with their values) and
// positional arguments.
class ArgumentReader {
public:
    // Keeps a reference to the vector, not a copy: the arguments must outlive the reader.
    explicit ArgumentReader(const std::vector<std::wstring>& args) : m_args(args) {}

    // Moves to the next argument and resets what was known about the previous one; false once none
    // is left. The state describes one argument at a time, so a reference from Current() shows the
    // new text after the next call.
    bool Next()
    {
        if (m_next >= m_args.size()) return false;
        m_current = m_args[m_next++];
        m_value.clear();
        m_has_value = false;
        m_is_option = false;
        if (!m_options_ended && m_current == L"--") {
            m_options_ended = true;
            // The first `--` is swallowed, and the argument after it is read in its place. The
            // flag is already set, so this recurses once at most; a second `--` comes through as
            // an ordinary argument.
            return Next();
        }
        // A lone "-" is too short to be an option and stays positional, which lets it stand for
        // OUTPUT.
        if (!m_options_ended && m_current.size() > 1 && m_current[0] == L'-') {
            m_is_option = true;
            size_t equals = m_current.find(L'=');
            // Only long options split at '=', and at the first one: "--param=Amount=0.5" gives the
            // option "--param" and the value "Amount=0.5", which ParseParameter splits again.
            // "-q=1" stays whole and matches no option.
            if (m_current.compare(0, 2, L"--") == 0 && equals != std::wstring::npos) {
                m_value = m_current.substr(equals + 1);
                m_current.resize(equals);
                m_has_value = true;
            }
        }
        return true;
    }

    bool IsOption() const { return m_is_option; }
    const std::wstring& Current() const { return m_current; }

    // The value of the current option: after '=' or the next argument.
    std::wstring OptionValue(const wchar_t* what)
    {
        if (!m_has_value) {
            if (m_next >= m_args.size()) UsageError(m_current + L" needs " + what);
            // The next argument is taken whatever it looks like, even `--` or another option, and
            // is skipped by the following Next(). Call this once per option, since a second call
            // would consume one more argument.
            m_value = m_args[m_next++];
        }
        // Covers both "--plugin=" and an empty argument after the option. SetPlugin depends on it:
        // a value is never empty.
        if (m_value.empty()) UsageError(m_current + L" needs " + what);
        return m_value;
    }

    // A flag takes no value.
    void NoValue() const
    {
        // Only a value attached with '=' can be noticed here; in "--quiet x" the x is simply the
        // next positional argument.
        if (m_has_value) UsageError(m_current + L" takes no value");
    }

private:
    const std::vector<std::wstring>& m_args;
    size_t m_next = 1;  // args[0] is the command
    std::wstring m_current;
    std::wstring m_value;
    bool m_has_value = false;
    bool m_is_option = false;
    bool m_options_ended = false;
};

void SetPlugin(ArgumentReader& reader, std::wstring* plugin)
{
    std::wstring value = reader.OptionValue(L"a plug-in file");
    if (!plugin->empty()) UsageError(L"--plugin is given twice");
    *plugin = value;
}

void AddParameter(ApplyOptions* apply, const std::wstring& setting)
{
    ParameterSetting parsed = ParseParameter(setting);
    for (const ParameterSetting& earlier : apply->parameters)
        if (earlier.index == parsed.index) ParameterError(setting, L"this parameter is already set");
    apply->parameters.push_back(parsed);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& args)
{
    CommandLine result;
    if (args.empty()) UsageError(L"no command given");
    const std::wstring& command = args[0];
    if (IsHelp(command)) return result;
    if (command == L"apply")
        result.command = CommandLine::Command::Apply;
    else if (command == L"params")
        result.command = CommandLine::Command::Params;
    else if (!command.empty() && command[0] == L'-')
        UsageError(L"unknown option '" + command + L"'; a command (apply, params) comes first");
    else
        UsageError(L"unknown command '" + command + L"'");

    const bool apply = result.command == CommandLine::Command::Apply;
    std::wstring plugin;
    std::vector<std::wstring> positional;
    ArgumentReader reader(args);
    while (reader.Next()) {
        const std::wstring& arg = reader.Current();
        if (!reader.IsOption()) {
            positional.push_back(arg);
        } else if (arg == L"--help" || arg == L"-h") {
            reader.NoValue();
            result.command = CommandLine::Command::Help;
            return result;
        } else if (arg == L"--plugin") {
            SetPlugin(reader, &plugin);
        } else if (apply && arg == L"--param") {
            AddParameter(&result.apply, reader.OptionValue(L"INDEX=VALUE"));
        } else if (apply && (arg == L"--quiet" || arg == L"-q")) {
            reader.NoValue();
            result.apply.quiet = true;
        } else if (apply && (arg == L"--force" || arg == L"-f")) {
            reader.NoValue();
            result.apply.force = true;
        } else {
            UsageError(L"unknown option '" + arg + L"' for " + command);
        }
    }

    if (plugin.empty()) UsageError(command + L" needs --plugin FILE");
    if (apply) {
        if (positional.size() < 2) UsageError(L"apply needs INPUT and OUTPUT");
        if (positional.size() > 2) UsageError(L"unexpected argument '" + positional[2] + L"'");
        result.apply.plugin = plugin;
        result.apply.input = positional[0];
        result.apply.output = positional[1];
    } else {
        if (!positional.empty()) UsageError(L"unexpected argument '" + positional[0] + L"'");
        result.params.plugin = plugin;
    }
    return result;
}

// The exit codes listed here are those of tool_error.h.
const wchar_t kUsageText[] =
    L"orvane: applies a FreeFrame 1.0 video effect to a video file through the Orvane filter.\n"
    L"\n"
    L"Usage:\n"
    L"  orvane apply --plugin FILE [--param INDEX=VALUE ...] [--quiet] [--force] INPUT OUTPUT\n"
    L"      Runs every frame of INPUT through the plug-in FILE and writes OUTPUT, an\n"
    L"      uncompressed RGB24 AVI with INPUT's frame rate and frame count.\n"
    L"      --param INDEX=VALUE  sets the plug-in's parameter INDEX to VALUE (0..1) before\n"
    L"                           the first frame; may be given once per index.\n"
    L"      --quiet, -q          prints nothing but errors (no progress, no summary).\n"
    L"      --force, -f          replaces OUTPUT if it exists.\n"
    L"      OUTPUT appears only when it is complete: it is written under a temporary name\n"
    L"      in the same folder, which is removed if anything fails.\n"
    L"  orvane params --plugin FILE\n"
    L"      Lists the plug-in's parameters: index, name and default value.\n"
    L"  orvane --help\n"
    L"      Shows this text.\n"
    L"\n"
    L"The filter is created from its registration, or else from Orvane.ax beside orvane.exe.\n"
    L"\n"
    L"Exit codes:\n"
    L"   0  success\n"
    L"   1  the platform failed while building or running the graph\n"
    L"   2  usage: unknown command or option, missing or extra argument\n"
    L"   3  INPUT is missing or cannot be read\n"
    L"   4  INPUT cannot be turned into RGB24 video on this system\n"
    L"   6  the plug-in does not load or has no plugMain\n"
    L"   7  the plug-in refused to initialise or to instantiate\n"
    L"   8  a --param is malformed, names an index the plug-in lacks, or lies outside 0..1\n"
    L"   9  OUTPUT exists (use --force to replace it)\n"
    L"  10  OUTPUT cannot be written\n"
    L"  11  the Orvane filter is neither registered nor beside orvane.exe\n";
