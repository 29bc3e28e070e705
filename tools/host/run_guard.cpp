/*
 * The run guard, see run_guard.h. What the handlers read is kept in fixed
 * buffers and plain words: a crash may come with a damaged heap, so the
 * paths that end the process format into the stack and write with WriteFile.
 */
#include "tools/host/run_guard.h"

#include "tools/host/plugin_watch.h"

#include <cwchar>

namespace {

constexpr DWORD kStopGraceMilliseconds = 4000;  // for the main thread to stop after Ctrl-C
constexpr DWORD kWatchdogTickMilliseconds = 250;
constexpr size_t kTextSize = 1024;
constexpr int kMaxActions = 8;

struct Action {
    void (*run)(void*);
    void* context;
};

DWORD g_main_thread = 0;
volatile LONG64 g_timeout_milliseconds = 0;  // 0: no watchdog
volatile LONG64 g_last_progress = 0;
volatile LONG g_frames = 0;
volatile LONG g_streaming = 0;
volatile LONG g_stop = 0;  // 0, or the ExitCode of the stop asked for
volatile LONG g_final_word = 0;
const wchar_t* volatile g_plugin_call = nullptr;
void (*volatile g_end_report)(const run_guard::EndReport&) = nullptr;

// Texts written by the main thread and read by the handlers, under g_text_lock.
CRITICAL_SECTION g_text_lock;
wchar_t g_activity[kTextSize] = L"";
wchar_t g_plugin_given[kTextSize] = L"";
wchar_t g_plugin_path[kTextSize] = L"";

Action g_actions[kMaxActions] = {};
volatile LONG g_actions_run = 0;

HANDLE g_crash_event = nullptr;   // set once a faulting thread has handed its fault over
volatile LONG g_crashed = 0;
EXCEPTION_RECORD g_crash_record;  // the fault handed over, and the thread it came on
DWORD g_crash_thread = 0;

void CopyText(wchar_t* target, const std::wstring& text)
{
    EnterCriticalSection(&g_text_lock);
    std::wcsncpy(target, text.c_str(), kTextSize - 1);
    target[kTextSize - 1] = L'\0';
    LeaveCriticalSection(&g_text_lock);
}

// A copy of a text for a handler; the lock is only waited for briefly,
// since the thread that ends the process may have interrupted its holder.
void ReadText(const wchar_t* source, wchar_t* copy)
{
    bool locked = false;
    for (int attempt = 0; attempt < 20 && !(locked = TryEnterCriticalSection(&g_text_lock)); ++attempt) Sleep(5);
    std::wcsncpy(copy, source, kTextSize - 1);
    copy[kTextSize - 1] = L'\0';
    if (locked) LeaveCriticalSection(&g_text_lock);
}

// One line on stderr without touching the heap: wide text on a console,
// UTF-8 with CRLF elsewhere, as console.h writes.
void WriteLine(const wchar_t* line)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, line, static_cast<DWORD>(std::wcslen(line)), &written, nullptr);
        WriteConsoleW(err, L"\n", 1, &written, nullptr);
        return;
    }
    char bytes[kTextSize * 3 + 2];
    int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, static_cast<int>(sizeof bytes) - 2, nullptr, nullptr);
    if (size <= 0) return;
    --size;  // the NUL
    bytes[size++] = '\r';
    bytes[size++] = '\n';
    WriteFile(err, bytes, static_cast<DWORD>(size), &written, nullptr);
}

// Ends the process with `line` and `code` (a crash's FreeFrame call and
// fault with it), once; a second caller waits for the first.
[[noreturn]] void EndNow(ExitCode code, const wchar_t* line, const wchar_t* call = nullptr,
                         const wchar_t* fault = nullptr)
{
    if (!run_guard::ClaimFinalWord()) Sleep(INFINITE);
    if (InterlockedExchange(&g_actions_run, 1) == 0)
        for (Action& action : g_actions)
            if (action.run) action.run(action.context);
    if (auto report = g_end_report) report({code, call, fault, line});
    WriteLine(line);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached
}

ExitCode StopCode(LONG stop) { return static_cast<ExitCode>(stop); }

const wchar_t* StopWords(LONG stop)
{
    return StopCode(stop) == ExitCode::Interrupted ? L"interrupted (Ctrl-C)" : L"terminated";
}

void DescribeFault(const EXCEPTION_RECORD& record, wchar_t* text, size_t size)
{
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION: {
        const ULONG_PTR kind = record.NumberParameters >= 2 ? record.ExceptionInformation[0] : 0;
        const wchar_t* how = kind == 1 ? L"writing" : kind == 8 ? L"executing" : L"reading";
        std::swprintf(text, size, L"access violation (0xC0000005) %ls address 0x%p", how,
                      record.NumberParameters >= 2 ? reinterpret_cast<void*>(record.ExceptionInformation[1])
                                                   : nullptr);
        return;
    }
    case EXCEPTION_STACK_OVERFLOW:
        std::swprintf(text, size, L"stack overflow (0xC00000FD)");
        return;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        std::swprintf(text, size, L"integer division by zero (0xC0000094)");
        return;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        std::swprintf(text, size, L"illegal instruction (0xC000001D)");
        return;
    case EXCEPTION_PRIV_INSTRUCTION:
        std::swprintf(text, size, L"privileged instruction (0xC0000096)");
        return;
    case EXCEPTION_IN_PAGE_ERROR:
        std::swprintf(text, size, L"in-page error (0xC0000006): a file mapped into memory could not be read");
        return;
    case 0xC0000409:
        std::swprintf(text, size, L"stack buffer overrun (0xC0000409)");
        return;
    case 0xE06D7363:
        std::swprintf(text, size, L"an uncaught C++ exception (0xE06D7363)");
        return;
    case EXCEPTION_BREAKPOINT:
        std::swprintf(text, size, L"a breakpoint (0x80000003)");
        return;
    default:
        std::swprintf(text, size, L"exception 0x%08lX", static_cast<unsigned long>(record.ExceptionCode));
    }
}

// "name.dll+0x1A2B" for the module holding address; its full path in *path.
void DescribeLocation(void* address, wchar_t* text, size_t size, wchar_t* path)
{
    HMODULE module = nullptr;
    path[0] = L'\0';
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module) ||
        !GetModuleFileNameW(module, path, static_cast<DWORD>(kTextSize))) {
        std::swprintf(text, size, L"address 0x%p, in no module", address);
        return;
    }
    path[kTextSize - 1] = L'\0';
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/') name = c + 1;
    std::swprintf(text, size, L"%ls+0x%lX", name,
                  static_cast<unsigned long>(static_cast<const char*>(address) - reinterpret_cast<const char*>(module)));
}

// The FreeFrame call a thread is making into the plug-in, and for a frame
// the frames finished before it.
struct CallInFlight {
    const wchar_t* name = nullptr;  // null: none that is known
    LONG frames = -1;               // -1: not a frame
};

CallInFlight PluginCallOn(DWORD thread)
{
    CallInFlight call;
    plugin_watch::Call recorded;
    if (plugin_watch::CallOn(thread, &recorded)) {
        call.name = recorded.name;
        if (std::wcscmp(call.name, L"FF_PROCESSFRAME") == 0) call.frames = plugin_watch::FramesDone();
    } else if (thread == g_main_thread) {
        call.name = g_plugin_call;
    } else if (g_streaming && !plugin_watch::Recording()) {
        call.name = L"FF_PROCESSFRAME";
        call.frames = g_frames;
    }
    return call;
}

// "FF_PROCESSFRAME after 50 frames", or `otherwise` when no call is known.
void DescribeCall(const CallInFlight& call, const wchar_t* otherwise, wchar_t* text, size_t size)
{
    if (!call.name)
        std::swprintf(text, size, L"%ls", otherwise);
    else if (call.frames >= 0)
        std::swprintf(text, size, L"%ls after %ld frames", call.name, static_cast<long>(call.frames));
    else
        std::swprintf(text, size, L"%ls", call.name);
}

// "the plug-in fx.dll has not returned from FF_PROCESSFRAME for 30 s, after
// 5 frames": a call into the plug-in in flight for `milliseconds` at least;
// false when there is none.
bool StuckPlugin(ULONGLONG milliseconds, wchar_t* text, size_t size)
{
    wchar_t plugin[kTextSize], frames[64] = L"";
    ReadText(g_plugin_given, plugin);
    plugin_watch::Call oldest;
    CallInFlight call;
    ULONGLONG stuck = 0;
    if (plugin_watch::OldestCall(&oldest)) {
        stuck = GetTickCount64() - oldest.since;
        call = PluginCallOn(oldest.thread);
    } else if (g_plugin_call) {
        // A call of the tool's own, not recorded: as long as nothing happened.
        stuck = GetTickCount64() - static_cast<ULONGLONG>(InterlockedCompareExchange64(&g_last_progress, 0, 0));
        call.name = g_plugin_call;
    }
    if (!plugin[0] || !call.name || stuck < milliseconds) return false;
    if (call.frames >= 0) std::swprintf(frames, 64, L", after %ld frames", static_cast<long>(call.frames));
    std::swprintf(text, size, L"the plug-in %ls has not returned from %ls for %llu s%ls", plugin, call.name,
                  static_cast<unsigned long long>(stuck / 1000), frames);
    return true;
}

BOOL WINAPI ConsoleHandler(DWORD type)
{
    const LONG stop = static_cast<LONG>(type == CTRL_C_EVENT ? ExitCode::Interrupted : ExitCode::Terminated);
    if (InterlockedCompareExchange(&g_stop, stop, 0) != 0) {
        wchar_t line[kTextSize];
        std::swprintf(line, kTextSize, L"orvane: %ls again: stopped at once", StopWords(g_stop));
        EndNow(StopCode(g_stop), line);
    }
    // The main thread sees the request within a poll and unwinds; this
    // thread only steps in when that does not happen.
    Sleep(kStopGraceMilliseconds);
    wchar_t stuck[kTextSize * 2], activity[kTextSize], line[kTextSize * 3];
    if (StuckPlugin(kStopGraceMilliseconds, stuck, kTextSize * 2)) {
        std::swprintf(line, kTextSize * 3, L"orvane: %ls: stopped at once, since %ls", StopWords(stop), stuck);
    } else {
        ReadText(g_activity, activity);
        std::swprintf(line, kTextSize * 3, L"orvane: %ls: stopped at once, since %ls did not end within %lu s",
                      StopWords(stop), activity[0] ? activity : L"the work in progress",
                      static_cast<unsigned long>(kStopGraceMilliseconds / 1000));
    }
    EndNow(StopCode(stop), line);
}

// One look of the watchdog: how long to wait for the next.
DWORD Watch()
{
    const ULONGLONG timeout = static_cast<ULONGLONG>(InterlockedCompareExchange64(&g_timeout_milliseconds, 0, 0));
    if (timeout == 0) return INFINITE;
    const ULONGLONG idle = GetTickCount64() - static_cast<ULONGLONG>(InterlockedCompareExchange64(&g_last_progress, 0, 0));
    if (idle < timeout || run_guard::StopRequested()) return kWatchdogTickMilliseconds;
    wchar_t stuck[kTextSize * 2], activity[kTextSize], line[kTextSize * 3];
    if (StuckPlugin(timeout, stuck, kTextSize * 2)) {
        std::swprintf(line, kTextSize * 3, L"orvane: gave up: %ls (--timeout SECONDS waits longer, 0 for ever)", stuck);
    } else {
        ReadText(g_activity, activity);
        std::swprintf(line, kTextSize * 3,
                      L"orvane: gave up: nothing happened for %llu s while %ls; the platform stopped answering "
                      L"(--timeout SECONDS waits longer, 0 for ever)",
                      static_cast<unsigned long long>(timeout / 1000), activity[0] ? activity : L"working");
    }
    EndNow(ExitCode::NoAnswer, line);
}

// The fault handed over by a faulting thread, in words; ends the process.
[[noreturn]] void ReportCrash()
{
    const EXCEPTION_RECORD& record = g_crash_record;
    wchar_t fault[kTextSize], location[kTextSize], module_path[kTextSize], call[kTextSize];
    wchar_t plugin_given[kTextSize], plugin_path[kTextSize], activity[kTextSize], line[kTextSize * 4];
    DescribeFault(record, fault, kTextSize);
    DescribeLocation(record.ExceptionAddress, location, kTextSize, module_path);
    ReadText(g_plugin_given, plugin_given);
    ReadText(g_plugin_path, plugin_path);
    ReadText(g_activity, activity);
    const CallInFlight in_flight = PluginCallOn(g_crash_thread);
    DescribeCall(in_flight, L"code of its own, outside a FreeFrame call", call, kTextSize);
    const bool in_plugin = plugin_path[0] && lstrcmpiW(plugin_path, module_path) == 0;
    if (plugin_given[0] && (in_plugin || in_flight.name)) {
        std::swprintf(line, kTextSize * 4, L"orvane: the plug-in %ls crashed in %ls: %ls (at %ls)", plugin_given, call,
                      fault, location);
    } else {
        std::swprintf(line, kTextSize * 4, L"orvane: crashed in %ls while %ls: %ls", location,
                      activity[0] ? activity : L"working", fault);
    }
    EndNow(ExitCode::PluginCrashed, line, in_flight.name, fault);
}

DWORD WINAPI GuardThread(void*)
{
    for (;;)
        if (WaitForSingleObject(g_crash_event, Watch()) == WAIT_OBJECT_0) ReportCrash();
}

// On the faulting thread, which may have no stack left: the fault goes to
// the guard's thread, and this thread waits for the end.
[[noreturn]] void HandOver(const EXCEPTION_RECORD& record)
{
    if (InterlockedCompareExchange(&g_crashed, 1, 0) == 0) {
        g_crash_record = record;
        g_crash_record.ExceptionRecord = nullptr;
        g_crash_thread = GetCurrentThreadId();
        SetEvent(g_crash_event);
    }
    for (;;) Sleep(INFINITE);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) { HandOver(*pointers->ExceptionRecord); }

// First in line for a stack overflow: the unhandled-exception filter would
// come too late on a 64-bit stack, with no room left to run.
LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* pointers)
{
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    HandOver(*pointers->ExceptionRecord);
}

}  // namespace

RunGuard::RunGuard(DWORD timeout_seconds)
{
    InitializeCriticalSection(&g_text_lock);
    g_main_thread = GetCurrentThreadId();
    InterlockedExchange64(&g_timeout_milliseconds, static_cast<LONG64>(timeout_seconds) * 1000);
    run_guard::NoteProgress();
    g_crash_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE guard = g_crash_event ? CreateThread(nullptr, 256 * 1024, GuardThread, nullptr, 0, nullptr) : nullptr;
    if (!guard) throw ToolError(ExitCode::Failed, L"cannot start the thread that guards the run");
    CloseHandle(guard);
    SetUnhandledExceptionFilter(CrashFilter);
    AddVectoredExceptionHandler(1, StackOverflowHandler);
    SetConsoleCtrlHandler(ConsoleHandler, TRUE);
}

RunGuard::~RunGuard()
{
    // The watchdog stops; the handlers and the guard's thread stay: the
    // process ends right after the command, and a crash or a Ctrl-C then
    // still ends it with its line.
    InterlockedExchange64(&g_timeout_milliseconds, 0);
}

namespace run_guard {

void SetActivity(const std::wstring& what)
{
    CopyText(g_activity, what);
    NoteProgress();
}

void NoteProgress() { InterlockedExchange64(&g_last_progress, static_cast<LONG64>(GetTickCount64())); }

void NoteFrame()
{
    InterlockedIncrement(&g_frames);
    NoteProgress();
}

void SetPlugin(const std::wstring& given, const std::wstring& full_path)
{
    CopyText(g_plugin_given, given);
    CopyText(g_plugin_path, full_path);
}

void SetStreaming(bool streaming) { InterlockedExchange(&g_streaming, streaming ? 1 : 0); }

PluginCall::PluginCall(const wchar_t* call) : m_previous(g_plugin_call) { g_plugin_call = call; }

PluginCall::~PluginCall() { g_plugin_call = m_previous; }

EmergencyAction::EmergencyAction(void (*run)(void*), void* context) : m_slot(-1)
{
    for (int slot = 0; slot < kMaxActions; ++slot) {
        if (!g_actions[slot].run) {
            g_actions[slot].context = context;
            InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_actions[slot].run),
                                       reinterpret_cast<void*>(run));
            m_slot = slot;
            return;
        }
    }
    throw ToolError(ExitCode::Failed, L"too many clean-up actions at once");
}

EmergencyAction::~EmergencyAction()
{
    if (m_slot >= 0)
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_actions[m_slot].run), nullptr);
}

bool StopRequested() { return InterlockedCompareExchange(&g_stop, 0, 0) != 0; }

void ThrowIfStopRequested()
{
    LONG stop = InterlockedCompareExchange(&g_stop, 0, 0);
    if (stop != 0) throw ToolError(StopCode(stop), StopWords(stop));
}

bool ClaimFinalWord() { return InterlockedExchange(&g_final_word, 1) == 0; }

void PluginEndedTheProcess(const wchar_t* called, void* from)
{
    wchar_t plugin[kTextSize], call[kTextSize], location[kTextSize], module_path[kTextSize], line[kTextSize * 4];
    ReadText(g_plugin_given, plugin);
    DescribeCall(PluginCallOn(GetCurrentThreadId()), L"code of its own, outside a FreeFrame call", call, kTextSize);
    DescribeLocation(from, location, kTextSize, module_path);
    std::swprintf(line, kTextSize * 4, L"orvane: the plug-in %ls ended the process in %ls: it called %ls (at %ls)",
                  plugin, call, called, location);
    wchar_t fault[kTextSize];
    std::swprintf(fault, kTextSize, L"it called %ls", called);
    EndNow(ExitCode::PluginCrashed, line, PluginCallOn(GetCurrentThreadId()).name, fault);
}

void SetEndReport(void (*report)(const EndReport& report)) { g_end_report = report; }

}  // namespace run_guard
