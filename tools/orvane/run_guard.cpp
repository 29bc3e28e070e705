/*
 * The run guard, see run_guard.h. What the handlers read is kept in fixed
 * buffers and plain words: a crash may come with a damaged heap, so the
 * paths that end the process format into the stack and write with WriteFile.
 */
#include "run_guard.h"

#include <cwchar>

namespace {

// Ends the process with an explanation and an exit code when the main thread cannot do so itself.
// The running command records its activity, plug-in, frames and progress in the globals here, and
// three handlers read them: the watchdog thread when progress stops, the console handler on
// Ctrl-C, and the crash filter on the thread that crashed. All three finish in EndNow, where
// ClaimFinalWord lets a single caller through. A first Ctrl-C only sets g_stop, so that
// ThrowIfStopRequested can unwind the main thread normally. The RunGuard must exist before any
// text is set, because its constructor initialises the lock.
constexpr DWORD kStopGraceMilliseconds = 4000;  // for the main thread to stop after Ctrl-C
constexpr DWORD kWatchdogTickMilliseconds = 250;
constexpr size_t kTextSize = 1024;
constexpr int kMaxActions = 8;

struct Action {
    void (*run)(void*);
    void* context;
};

DWORD g_main_thread = 0;
ULONGLONG g_timeout_milliseconds = 0;
// The GetTickCount64 value of the last sign of life. It is read and written with interlocked
// calls, since a plain 64-bit access can be split in a 32-bit process.
volatile LONG64 g_last_progress = 0;
volatile LONG g_frames = 0;
volatile LONG g_streaming = 0;
// Set once, by the first request, and not changed afterwards, so the first reason decides the exit
// code.
volatile LONG g_stop = 0;  // 0, or the ExitCode of the stop asked for
volatile LONG g_final_word = 0;
// The FreeFrame call each thread is making (PluginCall), in a slot of the
// system's thread-local storage: the crash filter reads it on the thread
// that crashed, and a slot's value is read without touching the heap.
const DWORD g_plugin_call_slot = TlsAlloc();
void (*volatile g_end_report)(const run_guard::EndReport&) = nullptr;

// Texts written by the main thread and read by the handlers, under g_text_lock.
CRITICAL_SECTION g_text_lock;
// A phrase that must read well after "while" and before "did not end", as the messages below use
// it in both places.
wchar_t g_activity[kTextSize] = L"";
wchar_t g_plugin_given[kTextSize] = L"";
wchar_t g_plugin_path[kTextSize] = L"";

// A slot is free while its run is null; the context means nothing then.
Action g_actions[kMaxActions] = {};
volatile LONG g_actions_run = 0;

HANDLE g_watchdog = nullptr;
HANDLE g_watchdog_stop = nullptr;

// Cuts the text to 1023 characters plus the NUL, so the handlers can copy it into buffers of the
// same size.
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
    // Tries for about 100 ms (20 times 5 ms), then copies without the lock, so a holder that will
    // never run again cannot block the end of the process. If the calling thread itself is the
    // holder, the first try succeeds, because a critical section can be entered again by its
    // owner.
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
    // GetConsoleMode succeeds only for a console handle, which makes it the test for redirected
    // output.
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, line, static_cast<DWORD>(std::wcslen(line)), &written, nullptr);
        WriteConsoleW(err, L"\n", 1, &written, nullptr);
        return;
    }
    char bytes[kTextSize * 3 + 2];
    // Two bytes are held back for the line end. With a length of -1 the count includes the NUL:
    // "ab" gives 3, reduced to 2, and the CR then overwrites the NUL, for 4 bytes written.
    int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, static_cast<int>(sizeof bytes) - 2, nullptr, nullptr);
    if (size <= 0) return;
    --size;  // the NUL
    bytes[size++] = '\r';
    bytes[size++] = '\n';
    WriteFile(err, bytes, static_cast<DWORD>(size), &written, nullptr);
}

// Null when this thread is in no recorded call: a slot starts out as null on every thread.
const wchar_t* CurrentPluginCall()
{
    return g_plugin_call_slot == TLS_OUT_OF_INDEXES ? nullptr
                                                    : static_cast<const wchar_t*>(TlsGetValue(g_plugin_call_slot));
}

// Ends the process with `line` and `code`, once; a second caller waits for the first.
[[noreturn]] void EndNow(ExitCode code, const wchar_t* line, const wchar_t* call = nullptr,
                         const wchar_t* fault = nullptr)
{
    // The loser must not return, as the function is noreturn; it sleeps until the winner
    // terminates the process.
    if (!run_guard::ClaimFinalWord()) Sleep(INFINITE);
    // The actions run on the calling thread, which may be the watchdog's, the console handler's or
    // the crashed one, while other threads may still be running. They must not rely on the main
    // thread making progress.
    if (InterlockedExchange(&g_actions_run, 1) == 0)
        for (Action& action : g_actions)
            if (action.run) action.run(action.context);
    // The pointer is read once into a local, so a change by SetEndReport between the test and the
    // call cannot matter.
    if (auto report = g_end_report) report({code, call, fault, line});
    WriteLine(line);
    // TerminateProcess runs no static destructors and no DLL detach code, either of which could
    // hang or crash again behind a stuck plug-in.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached
}

ExitCode StopCode(LONG stop) { return static_cast<ExitCode>(stop); }

const wchar_t* StopWords(LONG stop)
{
    return StopCode(stop) == ExitCode::Interrupted ? L"interrupted (Ctrl-C)" : L"terminated";
}

// Runs on a thread the system creates for the event. The first request is left to the main thread
// for the grace period; if the command ends in time, the process exit takes this sleeping thread
// with it. When the console window is closed, Windows by default ends the process after about five
// seconds, so the grace has to stay below that.
BOOL WINAPI ConsoleHandler(DWORD type)
{
    // Everything but Ctrl-C counts as Terminated: Ctrl-Break, a closed window, logoff and
    // shutdown.
    const LONG stop = static_cast<LONG>(type == CTRL_C_EVENT ? ExitCode::Interrupted : ExitCode::Terminated);
    // A nonzero old value means that a stop was already pending. The pending reason is kept, so a
    // Ctrl-C followed by Ctrl-Break still ends with Interrupted.
    if (InterlockedCompareExchange(&g_stop, stop, 0) != 0) {
        wchar_t line[kTextSize];
        std::swprintf(line, kTextSize, L"orvane: %ls again: stopped at once", StopWords(g_stop));
        EndNow(StopCode(g_stop), line);
    }
    // The main thread sees the request within a poll and unwinds; this
    // thread only steps in when that does not happen.
    Sleep(kStopGraceMilliseconds);
    wchar_t activity[kTextSize], line[kTextSize * 2];
    ReadText(g_activity, activity);
    std::swprintf(line, kTextSize * 2, L"orvane: %ls: stopped at once, since %ls did not end within %lu s",
                  StopWords(stop), activity[0] ? activity : L"the work in progress",
                  static_cast<unsigned long>(kStopGraceMilliseconds / 1000));
    EndNow(StopCode(stop), line);
}

DWORD WINAPI Watchdog(void*)
{
    // The wait is both the tick and the way out: it times out every 250 ms, and setting the event
    // ends the loop at once.
    while (WaitForSingleObject(g_watchdog_stop, kWatchdogTickMilliseconds) == WAIT_TIMEOUT) {
        const ULONGLONG idle = GetTickCount64() - static_cast<ULONGLONG>(InterlockedCompareExchange64(&g_last_progress, 0, 0));
        // After a stop request the console handler keeps its own deadline, and giving up here
        // would report NoAnswer in place of the stop's code.
        if (idle < g_timeout_milliseconds || run_guard::StopRequested()) continue;
        wchar_t activity[kTextSize], line[kTextSize * 2];
        ReadText(g_activity, activity);
        std::swprintf(line, kTextSize * 2,
                      L"orvane: gave up: nothing happened for %llu s while %ls; the platform stopped answering "
                      L"(--timeout SECONDS waits longer, 0 for ever)",
                      g_timeout_milliseconds / 1000, activity[0] ? activity : L"working");
        EndNow(ExitCode::NoAnswer, line);
    }
    return 0;
}

void DescribeFault(const EXCEPTION_RECORD& record, wchar_t* text, size_t size)
{
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION: {
        // For an access violation the system passes the kind of access first (0 read, 1 write, 8
        // execute) and the address second.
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
    // The flags make the call take an address inside the module instead of a name, and leave its
    // reference count alone, so there is nothing to release.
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
    // A module handle is its load address, so 0x10001A2B in a module loaded at 0x10000000 gives
    // +0x1A2B. The offset stays the same when the module loads elsewhere next time.
    std::swprintf(text, size, L"%ls+0x%lX", name,
                  static_cast<unsigned long>(static_cast<const char*>(address) - reinterpret_cast<const char*>(module)));
}

// Runs on the thread that crashed, which is why CurrentPluginCall can tell what that thread was
// doing. It does not return, since EndNow ends the process.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    wchar_t fault[kTextSize], location[kTextSize], module_path[kTextSize];
    wchar_t plugin_given[kTextSize], plugin_path[kTextSize], activity[kTextSize], line[kTextSize * 4];
    DescribeFault(record, fault, kTextSize);
    DescribeLocation(record.ExceptionAddress, location, kTextSize, module_path);
    ReadText(g_plugin_given, plugin_given);
    ReadText(g_plugin_path, plugin_path);
    ReadText(g_activity, activity);

    const bool main_thread = GetCurrentThreadId() == g_main_thread;
    const wchar_t* call = CurrentPluginCall();
    // While SetStreaming(true) is in force, a crash off the main thread with no recorded call is
    // put down to frame processing.
    if (!call && !main_thread && g_streaming) call = L"FF_PROCESSFRAME";
    // Compared without regard to case, as Windows file names are. This needs the full path from
    // SetPlugin, since the module's own path is a full one.
    const bool in_plugin = plugin_path[0] && lstrcmpiW(plugin_path, module_path) == 0;
    wchar_t frames[64] = L"";
    if (call && !main_thread) std::swprintf(frames, 64, L" after %ld frames", static_cast<long>(g_frames));

    // A recorded call is enough, even when the faulting address lies in another module: a plug-in
    // that passes a bad pointer to a system DLL is still named. Without a call the address itself
    // must lie in the plug-in, for example on a thread it started.
    if (plugin_given[0] && (in_plugin || call)) {
        std::swprintf(line, kTextSize * 4, L"orvane: the plug-in %ls crashed in %ls%ls: %ls (at %ls)", plugin_given,
                      call ? call : L"code of its own, outside a FreeFrame call", frames, fault, location);
    } else {
        std::swprintf(line, kTextSize * 4, L"orvane: crashed in %ls while %ls: %ls", location,
                      activity[0] ? activity : L"working", fault);
    }
    EndNow(ExitCode::PluginCrashed, line, call, fault);
}

}  // namespace

// The order matters: the lock and the progress time must be ready before a handler or the watchdog
// can use them. Without the NoteProgress the idle time would count from 0, that is from system
// start, and the watchdog would give up on its first tick.
RunGuard::RunGuard(DWORD timeout_seconds)
{
    InitializeCriticalSection(&g_text_lock);
    g_main_thread = GetCurrentThreadId();
    g_timeout_milliseconds = static_cast<ULONGLONG>(timeout_seconds) * 1000;
    run_guard::NoteProgress();
    SetUnhandledExceptionFilter(CrashFilter);
    SetConsoleCtrlHandler(ConsoleHandler, TRUE);
    // A timeout of 0 starts no watchdog, so the command may wait for ever.
    if (timeout_seconds > 0) {
        g_watchdog_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_watchdog = g_watchdog_stop ? CreateThread(nullptr, 64 * 1024, Watchdog, nullptr, 0, nullptr) : nullptr;
        if (!g_watchdog) throw ToolError(ExitCode::Failed, L"cannot start the timeout's watchdog thread");
    }
}

RunGuard::~RunGuard()
{
    // Waiting for the thread before closing the event keeps it from using a closed handle. If the
    // watchdog is already in EndNow, this wait lasts until the process is gone.
    if (g_watchdog) {
        SetEvent(g_watchdog_stop);
        WaitForSingleObject(g_watchdog, INFINITE);
        CloseHandle(g_watchdog);
        CloseHandle(g_watchdog_stop);
        g_watchdog = g_watchdog_stop = nullptr;
    }
    // The console handler and the crash filter stay: the process ends right
    // after the command, and a Ctrl-C then has nothing left to stop.
}

namespace run_guard {

// Naming a new step also counts as progress, so each step starts with the full timeout.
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

// The first text is what the crash message shows, the second what the crashed module is compared
// with.
void SetPlugin(const std::wstring& given, const std::wstring& full_path)
{
    CopyText(g_plugin_given, given);
    CopyText(g_plugin_path, full_path);
}

void SetStreaming(bool streaming) { InterlockedExchange(&g_streaming, streaming ? 1 : 0); }

// Stores the pointer, not a copy, so the text must outlive this object; a string literal does. The
// previous value is kept so that a nested call gives the outer one its name back.
PluginCall::PluginCall(const wchar_t* call) : m_previous(CurrentPluginCall())
{
    if (g_plugin_call_slot != TLS_OUT_OF_INDEXES) TlsSetValue(g_plugin_call_slot, const_cast<wchar_t*>(call));
}

PluginCall::~PluginCall()
{
    if (g_plugin_call_slot != TLS_OUT_OF_INDEXES) TlsSetValue(g_plugin_call_slot, const_cast<wchar_t*>(m_previous));
}

void SetEndReport(void (*report)(const EndReport& report)) { g_end_report = report; }

// The context is written before run is published, because EndNow on another thread takes a
// non-null run as a sign that the slot is complete. The context must stay valid until the
// destructor withdraws the action.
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

// Turns the request into a ToolError with the stop's exit code, so that the normal unwinding
// cleans up. It has to be called often enough for the grace period of the console handler.
void ThrowIfStopRequested()
{
    LONG stop = InterlockedCompareExchange(&g_stop, 0, 0);
    if (stop != 0) throw ToolError(StopCode(stop), StopWords(stop));
}

// True for the first caller only, and never given back. Whoever gets false must leave the last
// message to the other.
bool ClaimFinalWord() { return InterlockedExchange(&g_final_word, 1) == 0; }

}  // namespace run_guard
