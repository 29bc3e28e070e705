/*
 * ffmpeg as OUTPUT's encoder, see encoder.h.
 */
#include "tools/orvane/outputs/encoder.h"

#include "tools/host/child_command_line.h"
#include "tools/host/start_process.h"
#include "tools/host/console.h"
#include "tools/host/paths.h"
#include "tools/host/tool_error.h"

#include <cstdlib>
#include <cwchar>
#include <initializer_list>

namespace {

constexpr DWORD kPollMilliseconds = 20;

// The script a Linux ffmpeg runs under: $1 the private folder to make, $2
// ffprobe ("" for no count), $3 the file to count, then the command.
// orvane opens the pipes "frames" (ffmpeg's input) and "alive" (held while
// orvane lives; Wine opens a pipe for reading and writing, so a read that
// does not wait fails while orvane holds it and ends once orvane is gone),
// then makes the file "writer". Once orvane is gone the script ends ffmpeg
// and removes what it was writing ($3: OUTPUT's temporary file, which
// ffmpeg would otherwise make anew and finish). It drains the frame pipe
// once ffmpeg has ended (so orvane's writes never block), reports the exit
// code and the counted frames in "status", and removes the folder once
// orvane has taken the status, or is gone. A file ffprobe cannot count is
// reported as "unreadable". Ctrl-C and a closed terminal
// reach the whole process group; orvane decides then, by closing the pipe,
// so the script and ffmpeg ignore both (SIGINT, SIGHUP).
const wchar_t kLinuxScript[] =
    L"PATH=/usr/bin:/bin:$PATH; dir=$1 probe=$2 out=$3; shift 3\n"
    L"trap '' INT HUP; exec 2>/dev/null\n"
    L"mkdir -m 700 \"$dir\" || exit 1\n"
    L"mkfifo -m 600 \"$dir/frames\" \"$dir/alive\" || { rm -rf \"$dir\"; exit 1; }\n"
    L"alive() { ! dd if=\"$dir/alive\" iflag=nonblock bs=1 count=1 of=/dev/null 2>/dev/null; }\n"
    L"n=0; while [ ! -e \"$dir/writer\" ]; do\n"
    L"  n=$((n+1)); [ $n -gt 300 ] && { rm -rf \"$dir\"; exit 1; }; sleep 0.1\n"
    L"done\n"
    L"\"$@\" </dev/null 2>\"$dir/log\" & job=$!\n"
    L"while kill -0 $job 2>/dev/null; do\n"
    L"  alive || { kill -9 $job; wait $job; rm -f \"$out\"; rm -rf \"$dir\"; exit 1; }\n"
    L"  sleep 0.2\n"
    L"done\n"
    L"wait $job; code=$?\n"
    L"cat <>\"$dir/frames\" >/dev/null 2>&1 & drain=$!\n"
    L"count=\n"
    L"if [ \"$code\" = 0 ] && [ -n \"$probe\" ]; then\n"
    L"  count=$(\"$probe\" -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
    L"-of csv=p=0 \"$out\" 2>>\"$dir/log\") && [ -n \"$count\" ] || count=unreadable\n"
    L"fi\n"
    L"echo \"$code $count\" >\"$dir/status.part\" && mv \"$dir/status.part\" \"$dir/status\"\n"
    L"while { [ -e \"$dir/status\" ] || [ -e \"$dir/writer\" ]; } && alive; do sleep 0.1; done\n"
    L"kill -9 $drain 2>/dev/null; alive || rm -f \"$out\"; rm -rf \"$dir\"\n";

// The last non-empty line of what a program wrote to stderr.
std::wstring LastLine(const std::string& log)
{
    std::wstring text = FromUtf8(log);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    size_t start = text.find_last_of(L"\r\n");
    return start == std::wstring::npos ? text : text.substr(start + 1);
}

// The first line of ffmpeg's messages that says the disk is full, or empty.
// ffmpeg may say so in any line ("Conversion failed!" can come last) and
// still exit with 0 (a trailer that could not be written).
std::wstring DiskFullLine(const std::string& log)
{
    const std::wstring text = FromUtf8(log);
    for (const wchar_t* words : {L"No space left on device", L"Disk quota exceeded", L"File too large"}) {
        const size_t at = text.find(words);
        if (at == std::wstring::npos) continue;
        const size_t before = text.find_last_of(L"\r\n", at);
        const size_t first = before == std::wstring::npos ? 0 : before + 1;
        const size_t end = text.find_first_of(L"\r\n", at);
        return text.substr(first, end == std::wstring::npos ? std::wstring::npos : end - first);
    }
    return L"";
}

std::wstring TempFolder()
{
    wchar_t path[MAX_PATH + 1] = L"";
    DWORD length = GetTempPathW(MAX_PATH + 1, path);
    return length ? std::wstring(path, length) : ProgramFolder();
}

std::wstring UniqueName(const wchar_t* what)
{
    static unsigned counter = 0;
    return std::wstring(L"orvane-") + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
           L"-" + std::to_wstring(GetTickCount64() % 100000) + what;
}

// Whether anything of that name exists; for a named pipe too, which
// GetFileAttributes does not answer under Wine.
bool Exists(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<LONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::string ReadWholeFile(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (bytes.size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

}  // namespace

// One run of ffmpeg (or of the trial copy), however it is reached.
class EncoderProgram {
public:
    virtual ~EncoderProgram() = default;
    // Starts `args` (argv[0] first); with `frames`, the program reads them
    // from FramesInput() and WriteFrames feeds it. When `count_file` is
    // given, the video frames of that file are counted once the program has
    // ended well.
    virtual void Start(const std::vector<std::wstring>& args, bool frames, const std::wstring& count_file) = 0;
    // What ffmpeg's frame input is ("pipe:0", a named pipe).
    virtual std::wstring FramesInput() = 0;
    // A path as the program takes it.
    virtual std::wstring ProgramPath(const std::wstring& windows_path) = 0;
    // A file in a folder of this run (removed with it), as the program takes it and as we open it.
    virtual std::wstring RunFile(const std::wstring& name, std::wstring* windows_path) = 0;
    virtual HRESULT WriteFrames(const void* bytes, DWORD size) = 0;
    // Ends the frame stream: ffmpeg sees its end.
    virtual void CloseFrames() = 0;
    virtual bool Ended() = 0;
    // After Ended: the exit code, the counted frames (kNotCounted without
    // ffprobe, kUnreadable when ffprobe could not read the file), what it
    // wrote to stderr.
    static constexpr LONGLONG kNotCounted = -1, kUnreadable = -2;
    virtual DWORD ExitCode() = 0;
    virtual LONGLONG CountedFrames() = 0;
    virtual std::string Log() = 0;
    // The size of ffmpeg's progress file, which grows while it works.
    virtual LONGLONG ProgressSize() = 0;
    // Ends the program at once, from whatever thread ends the process
    // (run_guard.h): what a program orvane cannot outlive needs.
    virtual void Kill() {}
};

namespace {

// The programs to run: ffmpeg, and ffprobe beside it (empty when missing).
struct Programs {
    bool linux_programs = false;
    std::wstring ffmpeg;   // a Windows path, or for Linux programs a Unix path
    std::wstring ffprobe;  // the same form; empty when none beside ffmpeg
};

std::wstring ProbeBeside(const std::wstring& ffmpeg, bool linux_programs)
{
    size_t separator = ffmpeg.find_last_of(linux_programs ? L"/" : L"\\/");
    std::wstring folder = separator == std::wstring::npos ? L"" : ffmpeg.substr(0, separator + 1);
    std::wstring probe = folder + (linux_programs ? L"ffprobe" : L"ffprobe.exe");
    if (linux_programs) {
        std::wstring windows;
        return WindowsPathOfUnix(Utf8(probe), &windows) && IsFile(windows) ? probe : L"";
    }
    return IsFile(probe) ? probe : L"";
}

Programs FindPrograms(const std::wstring& output_given)
{
    Programs programs;
    const bool wine = RunningUnderWine();
    std::wstring chosen = EnvironmentValue(L"ORVANE_FFMPEG");
    if (!chosen.empty()) {
        programs.linux_programs = wine && chosen[0] == L'/';
        std::wstring windows = chosen;
        if (programs.linux_programs && !WindowsPathOfUnix(Utf8(chosen), &windows)) windows.clear();
        if (windows.empty() || !IsFile(windows))
            throw ToolError(ExitCode::EncoderFailed, L"ORVANE_FFMPEG names " + chosen + L", which is not a file");
        programs.ffmpeg = chosen;
    } else {
        wchar_t found[MAX_PATH] = L"";
        if (SearchPathW(nullptr, L"ffmpeg.exe", nullptr, MAX_PATH, found, nullptr)) {
            programs.ffmpeg = found;
        } else if (wine) {
            for (const wchar_t* candidate : {L"/usr/bin/ffmpeg", L"/usr/local/bin/ffmpeg"}) {
                std::wstring windows;
                if (WindowsPathOfUnix(Utf8(candidate), &windows) && IsFile(windows)) {
                    programs.ffmpeg = candidate;
                    programs.linux_programs = true;
                    break;
                }
            }
        }
    }
    if (programs.ffmpeg.empty())
        throw ToolError(ExitCode::EncoderFailed,
                        L"OUTPUT " + output_given + L" is encoded by ffmpeg, which is not found: put ffmpeg.exe on "
                        L"PATH or name it in ORVANE_FFMPEG (under Wine a Linux ffmpeg in /usr/bin works too); or "
                        L"write OUTPUT as .avi, or - to pipe raw frames into an encoder");
    programs.ffprobe = ProbeBeside(programs.ffmpeg, programs.linux_programs);
    return programs;
}

// A Linux ffmpeg under Wine, run by kLinuxScript in a private folder.
class LinuxProgram : public EncoderProgram {
public:
    explicit LinuxProgram(const Programs& programs) : m_programs(programs)
    {
        m_folder = TempFolder() + UniqueName(L"");
        if (!UnixPath(m_folder, &m_szUnixFolder))
            throw ToolError(ExitCode::EncoderFailed, L"Wine gives no Unix path for " + m_folder);
    }

    ~LinuxProgram() override
    {
        CloseFrames();
        // Tells the script it may remove the folder now.
        DeleteFileW((m_folder + L"\\status").c_str());
        DeleteFileW((m_folder + L"\\writer").c_str());
        if (m_alive != INVALID_HANDLE_VALUE) CloseHandle(m_alive);
    }

    std::wstring FramesInput() override { return FromUtf8(m_szUnixFolder) + L"/frames"; }

    std::wstring ProgramPath(const std::wstring& windows_path) override
    {
        std::string unix_path;
        if (!UnixPath(windows_path, &unix_path))
            throw ToolError(ExitCode::EncoderFailed, L"Wine gives no Unix path for " + windows_path + L" (for ffmpeg)");
        return FromUtf8(unix_path);
    }

    std::wstring RunFile(const std::wstring& name, std::wstring* windows_path) override
    {
        *windows_path = m_folder + L"\\" + name;
        return FromUtf8(m_szUnixFolder) + L"/" + name;
    }

    void Start(const std::vector<std::wstring>& args, bool, const std::wstring& count_file) override
    {
        std::wstring shell;
        if (!WindowsPathOfUnix("/bin/sh", &shell))
            throw ToolError(ExitCode::EncoderFailed, L"Wine gives no path for /bin/sh, which runs ffmpeg");
        std::vector<std::wstring> line = {L"sh", L"-c", kLinuxScript, L"sh", FromUtf8(m_szUnixFolder),
                                          count_file.empty() ? L"" : m_programs.ffprobe, count_file};
        line.insert(line.end(), args.begin(), args.end());
        std::wstring command = ChildCommandLine(line);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // Wine runs a Unix program without giving back a process to wait
        // for: the script's status file says when it has ended.
        if (!CreateProcessW(shell.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            throw ToolError(ExitCode::EncoderFailed,
                            L"cannot start ffmpeg through /bin/sh: " + DescribeLastError(GetLastError()));
        run_guard::SetActivity(L"starting ffmpeg");
        const std::wstring frames = m_folder + L"\\frames", alive = m_folder + L"\\alive";
        while (!Exists(frames) || !Exists(alive)) {
            run_guard::ThrowIfStopRequested();
            Sleep(kPollMilliseconds);
        }
        // Wine opens a named pipe for reading and writing, so this never waits for ffmpeg.
        m_frames = CreateFileW(frames.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        m_alive = CreateFileW(alive.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_frames == INVALID_HANDLE_VALUE || m_alive == INVALID_HANDLE_VALUE)
            throw ToolError(ExitCode::EncoderFailed,
                            L"cannot open the pipes to ffmpeg: " + DescribeLastError(GetLastError()));
        HANDLE writer = CreateFileW((m_folder + L"\\writer").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writer == INVALID_HANDLE_VALUE)
            throw ToolError(ExitCode::EncoderFailed,
                            L"cannot signal ffmpeg's script: " + DescribeLastError(GetLastError()));
        CloseHandle(writer);
    }

    HRESULT WriteFrames(const void* bytes, DWORD size) override
    {
        return WriteAll(m_frames, bytes, size);
    }

    void CloseFrames() override
    {
        if (m_frames != INVALID_HANDLE_VALUE) CloseHandle(m_frames);
        m_frames = INVALID_HANDLE_VALUE;
    }

    bool Ended() override
    {
        if (!m_status.empty()) return true;
        m_status = ReadWholeFile(m_folder + L"\\status");
        return !m_status.empty();
    }

    DWORD ExitCode() override { return static_cast<DWORD>(std::strtoul(m_status.c_str(), nullptr, 10)); }

    LONGLONG CountedFrames() override
    {
        size_t space = m_status.find(' ');
        if (space == std::string::npos || space + 1 >= m_status.size() || m_status[space + 1] == '\n')
            return kNotCounted;
        if (m_status[space + 1] < '0' || m_status[space + 1] > '9') return kUnreadable;
        return std::strtoll(m_status.c_str() + space + 1, nullptr, 10);
    }

    std::string Log() override { return ReadWholeFile(m_folder + L"\\log"); }

    LONGLONG ProgressSize() override { return FileSize(m_folder + L"\\progress"); }

private:
    Programs m_programs;
    std::wstring m_folder;
    std::string m_szUnixFolder;
    HANDLE m_frames = INVALID_HANDLE_VALUE;
    HANDLE m_alive = INVALID_HANDLE_VALUE;
    std::string m_status;
};

// A Windows ffmpeg.exe, with the frames on an anonymous pipe.
class WindowsProgram : public EncoderProgram {
public:
    explicit WindowsProgram(const Programs& programs) : m_programs(programs), m_folder(TempFolder() + UniqueName(L""))
    {
        if (!CreateDirectoryW(m_folder.c_str(), nullptr))
            throw ToolError(ExitCode::EncoderFailed,
                            L"cannot make a folder for ffmpeg's files: " + DescribeLastError(GetLastError()));
        m_job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (m_job) SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    ~WindowsProgram() override
    {
        CloseFrames();
        if (m_process) {
            // Ended already unless a failure unwinds: then it goes now, not
            // after finishing a file that is thrown away (a slow encoder's
            // flush can take minutes).
            if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, 2000);
            CloseHandle(m_process);
        }
        if (m_job) CloseHandle(m_job);
        m_log.Close();
        for (const std::wstring& file : m_files) DeleteFileW(file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    std::wstring FramesInput() override { return L"pipe:0"; }
    std::wstring ProgramPath(const std::wstring& windows_path) override { return windows_path; }

    std::wstring RunFile(const std::wstring& name, std::wstring* windows_path) override
    {
        *windows_path = m_folder + L"\\" + name;
        m_files.push_back(*windows_path);
        return *windows_path;
    }

    void Start(const std::vector<std::wstring>& args, bool frames, const std::wstring& count_file) override
    {
        m_szCountFile = count_file;
        HANDLE input = nullptr;
        if (frames) {
            SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
            if (!CreatePipe(&input, &m_frames, &inherit, 1 << 20))
                throw ToolError(ExitCode::EncoderFailed, L"cannot make a pipe to ffmpeg: " +
                                                             DescribeLastError(GetLastError()));
            SetHandleInformation(m_frames, HANDLE_FLAG_INHERIT, 0);
        }
        m_process = Launch(m_programs.ffmpeg, args, input, &m_log);
        if (input) CloseHandle(input);
    }

    HRESULT WriteFrames(const void* bytes, DWORD size) override
    {
        return WriteAll(m_frames, bytes, size);
    }

    void CloseFrames() override
    {
        if (m_frames) CloseHandle(m_frames);
        m_frames = nullptr;
    }

    bool Ended() override { return !m_process || WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }

    DWORD ExitCode() override
    {
        DWORD code = 1;
        if (m_process) GetExitCodeProcess(m_process, &code);
        return code;
    }

    LONGLONG CountedFrames() override
    {
        if (m_szCountFile.empty() || m_programs.ffprobe.empty() || ExitCode() != 0) return kNotCounted;
        HeldFile counted;
        HeldFile log;
        if (!counted.Create(m_folder + L"\\count", true)) return kNotCounted;
        HANDLE probe = Launch(m_programs.ffprobe,
                              {L"ffprobe", L"-v", L"error", L"-select_streams", L"v:0", L"-count_packets",
                               L"-show_entries", L"stream=nb_read_packets", L"-of", L"csv=p=0", m_szCountFile},
                              nullptr, &log, counted.Handle());
        while (WaitForSingleObject(probe, kPollMilliseconds) == WAIT_TIMEOUT) run_guard::ThrowIfStopRequested();
        CloseHandle(probe);
        std::string text = counted.Contents();
        if (text.empty() || text[0] < '0' || text[0] > '9') return kUnreadable;
        return std::strtoll(text.c_str(), nullptr, 10);
    }

    std::string Log() override { return m_log.Contents(); }

    LONGLONG ProgressSize() override { return FileSize(m_folder + L"\\progress"); }

    // A Windows ffmpeg would finish OUTPUT's file once the pipe closes with
    // orvane's end; it goes first, so the file can be removed.
    void Kill() override
    {
        HANDLE process = m_process;
        if (!process) return;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 2000);
    }

private:
    // Starts `program` with args in the job, stderr into a new held `log`,
    // stdout into `output` (or nowhere).
    HANDLE Launch(const std::wstring& program, const std::vector<std::wstring>& args, HANDLE input, HeldFile* log,
                  HANDLE output = nullptr)
    {
        if (!log->Create(m_folder + L"\\" + UniqueName(L".log"), true))
            throw ToolError(ExitCode::EncoderFailed,
                            L"cannot make a file for ffmpeg's messages: " + DescribeLastError(GetLastError()));
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE nowhere = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input ? input : nowhere;
        startup.hStdOutput = output ? output : nowhere;
        startup.hStdError = log->Handle();
        PROCESS_INFORMATION process = {};
        std::wstring command = ChildCommandLine(args);
        // Its own process group: Ctrl-C is orvane's to handle, which ends the stream.
        BOOL started =
            StartProcess(program, command, TRUE, CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, &startup, &process);
        const DWORD error = GetLastError();
        if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
        if (!started)
            throw ToolError(ExitCode::EncoderFailed, L"cannot start " + program + L": " + DescribeLastError(error));
        if (m_job) AssignProcessToJobObject(m_job, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        return process.hProcess;
    }

    Programs m_programs;
    std::wstring m_folder;
    HANDLE m_job = nullptr;
    HANDLE m_process = nullptr;
    HANDLE m_frames = nullptr;
    HeldFile m_log;
    std::wstring m_szCountFile;
    std::vector<std::wstring> m_files;
};

std::unique_ptr<EncoderProgram> NewProgram(const Programs& programs)
{
    if (programs.linux_programs) return std::make_unique<LinuxProgram>(programs);
    return std::make_unique<WindowsProgram>(programs);
}

// Waits for the program to end; its progress file growing counts as progress.
void WaitForEnd(EncoderProgram* program)
{
    LONGLONG last = -1;
    while (!program->Ended()) {
        run_guard::ThrowIfStopRequested();
        LONGLONG size = program->ProgressSize();
        if (size != last) run_guard::NoteProgress();
        last = size;
        Sleep(kPollMilliseconds);
    }
}

// The value of the last `names` option in the user's options (empty when
// none), taken out of them when `take` is set.
std::wstring OptionValue(std::vector<std::wstring>* options, std::initializer_list<const wchar_t*> names, bool take)
{
    std::wstring value;
    for (size_t i = 0; i + 1 < options->size();) {
        bool match = false;
        for (const wchar_t* name : names) match = match || (*options)[i] == name;
        if (!match) {
            ++i;
            continue;
        }
        value = (*options)[i + 1];
        const auto at = options->begin() + static_cast<std::ptrdiff_t>(i);
        if (take)
            options->erase(at, at + 2);
        else
            i += 2;
    }
    return value;
}

bool IsRgbPixelFormat(const std::wstring& name)
{
    for (const wchar_t* prefix : {L"rgb", L"bgr", L"gbr", L"argb", L"abgr", L"0rgb", L"0bgr", L"gray", L"pal", L"mono"})
        if (name.compare(0, std::wcslen(prefix), prefix) == 0) return true;
    return false;
}

// The video options that turn the processed RGB frames into OUTPUT's
// pixels. The platform's decoders made that RGB from YUV with BT.709 from
// 720 lines up and BT.601 below; the way back uses the same matrix and
// tags it (and for HD the BT.709 primaries and transfer every HD stream
// has), so a player shows the colours INPUT had. ffmpeg alone would use
// BT.601 and tag nothing. The user's -vf runs first, on the RGB frames; a
// user's -pix_fmt is the format converted to; the user's other options come
// later and win.
std::vector<std::wstring> VideoConversion(std::vector<std::wstring>* options, LONG width, LONG height)
{
    const std::wstring user_filters = OptionValue(options, {L"-vf", L"-filter:v"}, true);
    std::wstring pixel_format = OptionValue(options, {L"-pix_fmt"}, false);
    // 4:2:0 plays everywhere; it needs even sizes.
    if (pixel_format.empty()) pixel_format = width % 2 == 0 && height % 2 == 0 ? L"yuv420p" : L"yuv444p";
    std::wstring filters = user_filters.empty() ? L"" : user_filters + L",";
    if (IsRgbPixelFormat(pixel_format))
        return {L"-vf", filters + L"format=" + pixel_format};
    const bool hd = height >= 720;
    std::vector<std::wstring> args = {
        L"-vf", filters + L"scale=out_color_matrix=" + (hd ? L"bt709" : L"bt601") + L":out_range=tv,format=" +
                    pixel_format,
        L"-colorspace", hd ? L"bt709" : L"smpte170m", L"-color_range", L"tv"};
    if (hd) args.insert(args.end(), {L"-color_primaries", L"bt709", L"-color_trc", L"bt709"});
    return args;
}

}  // namespace

Encoder::Encoder(OutputFile* output, const EncoderJob& job) : RawFrameStream(job.format), m_output(output)
{
    const Programs programs = FindPrograms(output->Given());
    const std::wstring extension = LowerExtension(output->Path());
    const LONG width = job.format.biWidth;
    const LONG height = job.format.biHeight < 0 ? -job.format.biHeight : job.format.biHeight;
    const std::wstring ffmpeg = programs.ffmpeg;

    // Sound: copied when the container takes it, which a one-second trial copy says.
    bool copy_audio = false;
    if (job.input_has_audio) {
        run_guard::SetActivity(L"asking ffmpeg whether OUTPUT's container takes INPUT's sound as it is");
        std::unique_ptr<EncoderProgram> trial = NewProgram(programs);
        std::wstring trial_file;
        std::wstring trial_target = trial->RunFile(L"trial" + extension, &trial_file);
        trial->Start({ffmpeg, L"-nostdin", L"-hide_banner", L"-loglevel", L"error", L"-y", L"-i",
                      trial->ProgramPath(job.input), L"-map", L"0:a", L"-c:a", L"copy", L"-t", L"1", trial_target},
                     false, L"");
        trial->CloseFrames();
        WaitForEnd(trial.get());
        copy_audio = trial->ExitCode() == 0;
    }

    m_program = NewProgram(programs);
    if (programs.linux_programs) output->Create();  // held, so it goes whenever orvane goes
    std::wstring progress_file;
    std::vector<std::wstring> args = {ffmpeg, L"-nostdin", L"-hide_banner", L"-loglevel", L"error", L"-y",
                                      L"-progress", m_program->RunFile(L"progress", &progress_file),
                                      L"-f", L"rawvideo", L"-pix_fmt", L"bgr24",
                                      L"-video_size", std::to_wstring(width) + L"x" + std::to_wstring(height),
                                      L"-framerate", FrameRateText(job.rate), L"-i", m_program->FramesInput()};
    if (job.input_has_audio) args.insert(args.end(), {L"-i", m_program->ProgramPath(job.input)});
    args.insert(args.end(), {L"-map", L"0:v:0"});
    if (job.input_has_audio) args.insert(args.end(), {L"-map", L"1:a?"});
    if (copy_audio) args.insert(args.end(), {L"-c:a", L"copy"});
    std::vector<std::wstring> options = job.options;
    const std::vector<std::wstring> video = VideoConversion(&options, width, height);
    args.insert(args.end(), video.begin(), video.end());
    args.insert(args.end(), options.begin(), options.end());
    const std::wstring target = m_program->ProgramPath(output->TemporaryPath());
    m_target = target;
    args.push_back(target);
    run_guard::SetActivity(L"starting ffmpeg for OUTPUT " + output->Given());
    m_emergency = std::make_unique<run_guard::EmergencyAction>(&Encoder::EmergencyStop, this);
    m_program->Start(args, true, target);
}

Encoder::~Encoder() = default;

void Encoder::EmergencyStop(void* context)
{
    Encoder* encoder = static_cast<Encoder*>(context);
    encoder->m_program->Kill();
    DeleteFileW(encoder->m_output->TemporaryPath().c_str());
}

HRESULT Encoder::WriteBytes(const void* bytes, DWORD size) { return m_program->WriteFrames(bytes, size); }

bool Encoder::Ended() { return m_program->Ended(); }

void Encoder::ThrowProgramFailure(const std::wstring& what)
{
    const std::string log = m_program->Log();
    const std::wstring full = DiskFullLine(log);
    std::wstring said = full.empty() ? LastLine(log) : full;
    // ffmpeg names the temporary file; the user knows OUTPUT.
    for (size_t at; !m_target.empty() && (at = said.find(m_target)) != std::wstring::npos;)
        said.replace(at, m_target.size(), m_output->Given());
    throw ToolError(full.empty() ? ExitCode::EncoderFailed : ExitCode::OutputUnwritable,
                    what + (m_program->ExitCode() ? L" (exit code " + std::to_wstring(m_program->ExitCode()) + L")" : L"") +
                        (said.empty() ? L"" : L": " + said));
}

bool Encoder::ProgramFailed() { return m_program->ExitCode() != 0 || !DiskFullLine(m_program->Log()).empty(); }

void Encoder::Fail(const ToolError& fallback)
{
    m_program->CloseFrames();
    WaitForEnd(m_program.get());
    if (ProgramFailed()) ThrowProgramFailure(L"ffmpeg could not make OUTPUT " + m_output->Given());
    throw fallback;
}

void Encoder::Finish(LONG frames)
{
    run_guard::SetActivity(L"waiting for ffmpeg to finish OUTPUT " + m_output->Given());
    m_program->CloseFrames();
    WaitForEnd(m_program.get());
    if (ProgramFailed()) ThrowProgramFailure(L"ffmpeg could not make OUTPUT " + m_output->Given());
    const LONGLONG counted = m_program->CountedFrames();
    if (counted == EncoderProgram::kUnreadable)
        throw ToolError(ExitCode::OutputUnwritable, L"the file ffmpeg made for OUTPUT " + m_output->Given() +
                                                        L" cannot be read back (ffprobe finds no video frames in it)");
    if (counted >= 0 && counted != frames)
        throw ToolError(ExitCode::OutputUnwritable, L"the file ffmpeg made for OUTPUT " + m_output->Given() + L" holds " +
                                                        std::to_wstring(counted) + L" video frames, not " +
                                                        std::to_wstring(frames));
    if (FileSize(m_output->TemporaryPath()) <= 0)
        throw ToolError(ExitCode::OutputUnwritable, L"ffmpeg left OUTPUT " + m_output->Given() + L" empty");
    if (m_output->Replaces()) m_output->FlushToDisk();
}
