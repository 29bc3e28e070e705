/*
 * Both ends of the examination in a child process, see probe_child.h: the
 * child's command (RunProbe) and the parent's runner (ExamineInChildren).
 */
#include "tools/orvane/commands/probe_child.h"

#include "tools/host/child_command_line.h"
#include "tools/host/start_process.h"
#include "tools/host/console.h"
#include "tools/host/paths.h"
#include "tools/host/plugin_watch.h"
#include "tools/host/run_guard.h"
#include "tools/orvane/commands/commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {

// The wait in ExamineInChildren covers only the process handles, not the pipes, so this is also
// the longest a child's output lies unread and a passed time limit goes unnoticed while no child
// ends.
constexpr DWORD kPollMilliseconds = 50;
constexpr ULONGLONG kDrainMilliseconds = 1000;
constexpr size_t kMostChildrenAtOnce = 4;
constexpr wchar_t kErrorPrefix[] = L"orvane: ";

// The first field must not be empty, because an empty line is what marks the start. Later fields
// may be: an empty display text still gets its tab, so a parameter record keeps the five fields
// Read counts.
void Record(const std::vector<std::wstring>& fields)
{
    std::wstring line;
    for (const std::wstring& field : fields) line += (line.empty() ? L"" : L"\t") + field;
    Write(OutputStream::Out, line + L"\n");
}

// Handed to PluginProbe as its callback. The last record written here is how the parent can tell
// which call a blocked or crashed child was in.
void AnnounceCall(const wchar_t* call) { Record({L"call", call}); }

// The bits travel instead of a decimal text so that the exact value arrives, NaN included: 0.5 is
// sent as "3F000000" and 1.0 as "3F800000".
std::wstring FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    wchar_t text[16];
    std::swprintf(text, 16, L"%08lX", static_cast<unsigned long>(bits));
    return text;
}

// The reverse of FloatBits, strict about its form: eight upper-case hex digits. The "-" of a
// parameter without a default fails the length test, which leaves *value untouched and has_default
// false.
bool ParseFloatBits(const std::wstring& text, float* value)
{
    if (text.size() != 8 || text.find_first_not_of(L"0123456789ABCDEF") != std::wstring::npos) return false;
    const uint32_t bits = static_cast<uint32_t>(std::wcstoul(text.c_str(), nullptr, 16));
    std::memcpy(value, &bits, sizeof *value);
    return true;
}

// Returns at least one field, even for an empty line, so Read may look at f[0] unchecked. A tab at
// the end yields a last empty field.
std::vector<std::wstring> Fields(const std::wstring& line)
{
    std::vector<std::wstring> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return fields;
        start = tab + 1;
    }
}

// What the records and the child's exit say.
PluginExamination Read(const std::string& output, bool exited, DWORD exit_code)
{
    PluginExamination examination;
    bool done = false;
    // Converted only now, in one piece: a read from the pipe can end in the middle of a UTF-8
    // character.
    const std::wstring text = FromUtf8(output);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        // The last line may lack its newline when the child was ended while writing; it is read
        // like the others.
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        // Without this, a line ended by CR LF would keep the CR in its last field, and "done"
        // would not be recognised.
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.compare(0, std::wcslen(kErrorPrefix), kErrorPrefix) == 0) {
            examination.message = line.substr(std::wcslen(kErrorPrefix));
            continue;
        }
        const std::vector<std::wstring> f = Fields(line);
        // A record counts only with its exact number of fields; whatever else turns up in the
        // pipe, such as text the plug-in prints itself, is passed over.
        if (f[0] == L"call" && f.size() == 2) {
            examination.call = f[1];
        } else if (f[0] == L"name" && f.size() == 2) {
            examination.name = f[1];
        } else if (f[0] == L"needs" && f.size() == 3) {
            examination.needs_known = true;
            examination.needs.depth = static_cast<int>(std::wcstol(f[1].c_str(), nullptr, 10));
            examination.needs.input_frames = static_cast<DWORD>(std::wcstoul(f[2].c_str(), nullptr, 10));
        } else if (f[0] == L"parameter" && f.size() == 5) {
            ParameterInfo parameter;
            parameter.index = static_cast<DWORD>(std::wcstoul(f[1].c_str(), nullptr, 10));
            parameter.name = f[2];
            parameter.has_default = ParseFloatBits(f[3], &parameter.default_value);
            parameter.display = f[4];
            examination.parameters.push_back(parameter);
        } else if (f[0] == L"done" && f.size() == 1) {
            done = true;
        }
    }
    // Tested first because GiveUp passes an exit code of 0 that means nothing.
    if (!exited) {
        examination.end = PluginExamination::End::NoAnswer;
    } else if (done && exit_code == 0) {
        examination.end = PluginExamination::End::Answered;
    } else {
        examination.end = PluginExamination::End::Failed;
        // An exit with code 0 but no "done" becomes ExitCode::Failed, so that it is not reported
        // as success. Other codes keep their low byte.
        examination.code = exit_code != 0 ? static_cast<ExitCode>(exit_code & 0xFF) : ExitCode::Failed;
        if (examination.message.empty())
            examination.message = L"ended orvane's examination" +
                                  (examination.call.empty() ? std::wstring() : L" in " + examination.call) +
                                  L" (exit code " + std::to_wstring(exit_code) + L")";
    }
    return examination;
}

// Ends every child still in it when the last handle closes: when orvane
// ends, however it ends.
class ChildJob {
public:
    ChildJob()
    {
        // The handle is not inheritable, so no child can hold the job open after orvane has gone.
        // If the job cannot be made, the handle stays null and children run without it.
        m_job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (m_job) SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    ~ChildJob()
    {
        if (m_job) CloseHandle(m_job);
    }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;
    HANDLE Handle() const { return m_job; }

private:
    HANDLE m_job = nullptr;
};

// One `orvane __probe` and what it has written so far.
class ProbeChild {
public:
    ProbeChild(const PluginFile& plugin, bool display, DWORD timeout_seconds, HANDLE job)
    {
        // Makes both ends of the pipe and the NUL handle inheritable, as handles used for a
        // child's standard streams must be.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&m_pipe, &write, &inherit, 0))
            throw ToolError(ExitCode::Failed, L"cannot make a pipe to examine plug-ins: " +
                                                  DescribeLastError(GetLastError()));
        // The read end stays with the parent. A child that inherited it would keep the pipe
        // readable, and its writes would not fail once the parent is gone.
        SetHandleInformation(m_pipe, HANDLE_FLAG_INHERIT, 0);
        // Reads from standard input meet the end of file at once, so the plug-in cannot wait for
        // or take input meant for orvane's console.
        HANDLE nowhere = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     0, nullptr);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nowhere;
        startup.hStdOutput = write;
        startup.hStdError = write;
        // The child's own last resort, should this process vanish without
        // its job: twice the limit kept here.
        std::vector<std::wstring> args = {ProgramPath(), kProbeCommand};
        if (display) args.push_back(L"--display");
        // A limit of 30 s gives the child 61 s, so the parent's limit normally strikes first and
        // can name the call; 0 stays 0, no limit.
        args.insert(args.end(), {L"--timeout", std::to_wstring(timeout_seconds ? timeout_seconds * 2 + 1 : 0),
                                 plugin.given, plugin.path});
        std::wstring command = ChildCommandLine(args);
        PROCESS_INFORMATION process = {};
        // Its own process group: Ctrl-C is the parent's to handle, which ends the children.
        const BOOL started =
            StartProcess(ProgramPath(), command, TRUE, CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, &startup, &process);
        // Fetched before the CloseHandle calls, which may overwrite it.
        const DWORD error = GetLastError();
        // The parent's copy must go, or the pipe would never report its end: Drain would not
        // return false and Finish would use up its whole second for each child. It also keeps
        // children started later from inheriting it.
        CloseHandle(write);
        if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
        if (!started) {
            // The destructor does not run for a constructor that throws, so the pipe is closed
            // here.
            CloseHandle(m_pipe);
            throw ToolError(ExitCode::Failed, L"cannot start orvane.exe to examine plug-in " + plugin.given + L": " +
                                                  DescribeLastError(error));
        }
        // The child is still suspended, so it is in the job before it runs any code, and so is
        // whatever it starts later.
        if (job) AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        m_process = process.hProcess;
        m_tLastHeard = GetTickCount64();
    }

    ~ProbeChild()
    {
        // Reached with a live child when an exception, such as a requested stop, unwinds
        // ExamineInChildren.
        if (!m_ended) TerminateProcess(m_process, 1);
        CloseHandle(m_process);
        CloseHandle(m_pipe);
    }
    ProbeChild(const ProbeChild&) = delete;
    ProbeChild& operator=(const ProbeChild&) = delete;

    HANDLE Process() const { return m_process; }
    ULONGLONG LastHeard() const { return m_tLastHeard; }

    // Takes in whatever the child has written, without waiting for more.
    // False once the pipe is empty and every writer has closed it.
    bool Drain()
    {
        char bytes[4096];
        for (;;) {
            DWORD available = 0;
            // Fails once the last writer has closed the pipe and it has been read empty, which is
            // its normal end.
            if (!PeekNamedPipe(m_pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
            if (available == 0) return true;
            DWORD read = 0;
            // Asks for no more than is known to be there, so the read does not block.
            if (!ReadFile(m_pipe, bytes, std::min<DWORD>(available, sizeof bytes), &read, nullptr) || read == 0)
                return false;
            m_output.append(bytes, read);
            // Any output restarts the clock, so the limit measures silence. As each call is
            // announced before it is made, that comes to a limit per call rather than for the
            // whole examination.
            m_tLastHeard = GetTickCount64();
        }
    }

    // Polls without waiting and remembers the answer, which also tells the destructor that there
    // is nothing left to terminate.
    bool Exited()
    {
        if (!m_ended && WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0) m_ended = true;
        return m_ended;
    }

    PluginExamination Finish()
    {
        // Everything the child wrote, up to the end of the pipe; a process
        // the plug-in started may hold it open, so not for ever.
        const ULONGLONG since = GetTickCount64();
        while (Drain() && GetTickCount64() - since < kDrainMilliseconds) Sleep(1);
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return Read(m_output, true, code);
    }

    // Ends the child and keeps what it had reported, so a NoAnswer can still carry the name, the
    // needs and the call it was blocked in.
    PluginExamination GiveUp()
    {
        TerminateProcess(m_process, 1);
        // TerminateProcess only starts the ending; after this wait the child can write nothing
        // more, and the Drain below gets its last records.
        WaitForSingleObject(m_process, INFINITE);
        m_ended = true;
        Drain();
        return Read(m_output, false, 0);
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_pipe = nullptr;
    bool m_ended = false;
    std::string m_output;
    ULONGLONG m_tLastHeard = 0;
};

// One child per processor, within 1 and kMostChildrenAtOnce: 2 processors give 2 children, 16 give
// 4.
size_t ChildrenAtOnce()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return std::max<size_t>(1, std::min<size_t>(kMostChildrenAtOnce, system.dwNumberOfProcessors));
}

}  // namespace

void RunProbe(const ProbeOptions& options)
{
    RunGuard guard(options.timeout_seconds);
    PluginFile plugin;
    plugin.given = options.given;
    plugin.path = options.path;
    PluginProbe probe(plugin, AnnounceCall);
    // A plug-in that ends the process is named as apply names it.
    WatchPlugin(GetModuleHandleW(plugin.path.c_str()));
    Record({L"name", probe.FreeFrameName()});
    const PluginNeeds needs = probe.Needs();
    // Written as soon as it is known, so a crash while the parameters are read still leaves the
    // parent the name and the needs.
    Record({L"needs", std::to_wstring(needs.depth), std::to_wstring(needs.input_frames)});
    for (const ParameterInfo& parameter : probe.Parameters(options.display))
        Record({L"parameter", std::to_wstring(parameter.index), parameter.name,
                parameter.has_default ? FloatBits(parameter.default_value) : L"-", parameter.display});
    // Reached only when nothing above threw. What follows, such as the destructors of the locals,
    // still counts through the exit code.
    Record({L"done"});
}

// Keeps up to at_once children running and starts the next as one is finished with. Each round
// waits briefly, then drains every child and collects those that exited or fell silent for too
// long.
std::vector<PluginExamination> ExamineInChildren(const std::vector<PluginFile>& plugins, bool display,
                                                 DWORD timeout_seconds)
{
    // Sized in advance and filled by index, because children finish in any order.
    std::vector<PluginExamination> examinations(plugins.size());
    struct Running {
        size_t index;
        std::unique_ptr<ProbeChild> child;
    };
    // Declared before running, so it is destroyed after it: the children are ended by their own
    // destructors first, and closing the job then ends processes they left behind.
    ChildJob job;
    std::vector<Running> running;
    const size_t at_once = ChildrenAtOnce();
    // Widened before the multiplication, which would overflow 32 bits from 4294968 s on.
    const ULONGLONG limit = static_cast<ULONGLONG>(timeout_seconds) * 1000;
    size_t next = 0;
    while (next < plugins.size() || !running.empty()) {
        while (running.size() < at_once && next < plugins.size()) {
            running.push_back({next, std::make_unique<ProbeChild>(plugins[next], display, timeout_seconds, job.Handle())});
            ++next;
        }
        // Not empty here: the loop condition holds only if a child is running or one was just
        // started. WaitForMultipleObjects fails for a count of 0.
        std::vector<HANDLE> processes;
        for (const Running& r : running) processes.push_back(r.child->Process());
        WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, kPollMilliseconds);
        // Throwing destroys running, which terminates the children.
        run_guard::ThrowIfStopRequested();
        for (size_t i = 0; i < running.size();) {
            ProbeChild& child = *running[i].child;
            // Drained before the clock is looked at, so output that came during the wait counts as
            // a sign of life.
            child.Drain();
            const bool exited = child.Exited();
            if (exited || (limit > 0 && GetTickCount64() - child.LastHeard() >= limit)) {
                examinations[running[i].index] = exited ? child.Finish() : child.GiveUp();
                // The next child moves into place i, so i is not advanced.
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    return examinations;
}

// The call is empty when the child fell silent before it announced one, for instance while
// starting.
std::wstring NoAnswerWords(const PluginExamination& examination, DWORD timeout_seconds)
{
    return L"does not answer in " + std::to_wstring(timeout_seconds) + L" s" +
           (examination.call.empty() ? std::wstring() : L": blocked in " + examination.call);
}
