/*
 * The plug-in watched from inside, see plugin_watch.h.
 */
#include "tools/host/plugin_watch.h"

#include "tools/host/pe_image.h"
#include "tools/host/run_guard.h"

#include "core/freeframe.h"

#include <orvane.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

constexpr int kCallSlots = 8;       // calls in flight at once: one per thread that calls in

// A call in flight. `since` is written last and cleared first, so a reader
// that sees it non-zero sees the thread and code that go with it.
struct CallSlot {
    volatile LONG thread;
    volatile LONG code;
    volatile LONG64 since;
};

PLUGMAINPROC volatile g_plug_main = nullptr;
CallSlot g_calls[kCallSlots] = {};
volatile LONG g_frames_done = 0;

DWORD_PTR __stdcall RecordedPlugMain(DWORD code, DWORD_PTR param, DWORD_PTR instance)
{
    CallSlot* slot = nullptr;
    const LONG thread = static_cast<LONG>(GetCurrentThreadId());
    for (CallSlot& candidate : g_calls) {
        if (InterlockedCompareExchange(&candidate.thread, thread, 0) == 0) {
            slot = &candidate;
            InterlockedExchange(&slot->code, static_cast<LONG>(code));
            InterlockedExchange64(&slot->since, static_cast<LONG64>(GetTickCount64()));
            break;
        }
    }
    const DWORD_PTR answer = g_plug_main(code, param, instance);
    if (code == FF_PROCESSFRAME) InterlockedIncrement(&g_frames_done);
    if (slot) {
        InterlockedExchange64(&slot->since, 0);
        InterlockedExchange(&slot->thread, 0);
    }
    return answer;
}

// --- the process-ending calls, bound to ours ---

// The plug-in called `format` (with its one number) from `from`: the run ends as its crash.
[[noreturn]] void Ended(const wchar_t* format, long value, void* from)
{
    wchar_t called[64];
    std::swprintf(called, 64, format, value);
    run_guard::PluginEndedTheProcess(called, from);
}

using TerminateProcessProc = BOOL(WINAPI*)(HANDLE, UINT);
using NtTerminateProcessProc = LONG(NTAPI*)(HANDLE, LONG);
TerminateProcessProc g_terminate_process = nullptr;
NtTerminateProcessProc g_nt_terminate_process = nullptr;

// Whether a handle names this process (the pseudo-handle or a real one).
bool IsOwnProcess(HANDLE process)
{
    return process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId();
}

VOID WINAPI BoundExitProcess(UINT code) { Ended(L"ExitProcess(%ld)", static_cast<long>(code), __builtin_return_address(0)); }

BOOL WINAPI BoundTerminateProcess(HANDLE process, UINT code)
{
    if (!IsOwnProcess(process)) return g_terminate_process(process, code);
    Ended(L"TerminateProcess(its own process, %ld)", static_cast<long>(code), __builtin_return_address(0));
}

VOID NTAPI BoundRtlExitUserProcess(LONG status)
{
    Ended(L"RtlExitUserProcess(0x%08lX)", status, __builtin_return_address(0));
}

LONG NTAPI BoundNtTerminateProcess(HANDLE process, LONG status)
{
    // A null handle ends every other thread of this process: the first step of ending it.
    if (process && !IsOwnProcess(process)) return g_nt_terminate_process(process, status);
    Ended(L"NtTerminateProcess(its own process, 0x%08lX)", status, __builtin_return_address(0));
}

VOID WINAPI BoundFatalExit(int code) { Ended(L"FatalExit(%ld)", code, __builtin_return_address(0)); }
VOID WINAPI BoundFatalAppExitA(UINT, LPCSTR) { run_guard::PluginEndedTheProcess(L"FatalAppExitA", __builtin_return_address(0)); }
VOID WINAPI BoundFatalAppExitW(UINT, LPCWSTR) { run_guard::PluginEndedTheProcess(L"FatalAppExitW", __builtin_return_address(0)); }
void __cdecl BoundExit(int code) { Ended(L"exit(%ld)", code, __builtin_return_address(0)); }
void __cdecl BoundUnderscoreExit(int code) { Ended(L"_exit(%ld)", code, __builtin_return_address(0)); }
void __cdecl BoundCapitalExit(int code) { Ended(L"_Exit(%ld)", code, __builtin_return_address(0)); }
void __cdecl BoundQuickExit(int code) { Ended(L"quick_exit(%ld)", code, __builtin_return_address(0)); }
void __cdecl BoundAbort() { run_guard::PluginEndedTheProcess(L"abort()", __builtin_return_address(0)); }

FARPROC WINAPI BoundGetProcAddress(HMODULE module, LPCSTR name);

// The system DLLs whose exports are bound, and the C runtimes among them.
const wchar_t* const kSystemModules[] = {L"kernel32.dll", L"kernelbase.dll", L"ntdll.dll"};
const wchar_t* const kRuntimeModules[] = {L"msvcrt.dll",   L"ucrtbase.dll", L"msvcr70.dll",  L"msvcr71.dll",
                                          L"msvcr80.dll",  L"msvcr90.dll",  L"msvcr100.dll", L"msvcr110.dll",
                                          L"msvcr120.dll", L"crtdll.dll"};

struct Binding {
    bool runtime;  // exported by a C runtime, else by the system
    const char* name;
    void* ours;
};
const Binding kBindings[] = {
    {false, "ExitProcess", reinterpret_cast<void*>(BoundExitProcess)},
    {false, "TerminateProcess", reinterpret_cast<void*>(BoundTerminateProcess)},
    {false, "RtlExitUserProcess", reinterpret_cast<void*>(BoundRtlExitUserProcess)},
    {false, "NtTerminateProcess", reinterpret_cast<void*>(BoundNtTerminateProcess)},
    {false, "ZwTerminateProcess", reinterpret_cast<void*>(BoundNtTerminateProcess)},
    {false, "FatalExit", reinterpret_cast<void*>(BoundFatalExit)},
    {false, "FatalAppExitA", reinterpret_cast<void*>(BoundFatalAppExitA)},
    {false, "FatalAppExitW", reinterpret_cast<void*>(BoundFatalAppExitW)},
    {false, "GetProcAddress", reinterpret_cast<void*>(BoundGetProcAddress)},
    {true, "exit", reinterpret_cast<void*>(BoundExit)},
    {true, "_exit", reinterpret_cast<void*>(BoundUnderscoreExit)},
    {true, "_Exit", reinterpret_cast<void*>(BoundCapitalExit)},
    {true, "quick_exit", reinterpret_cast<void*>(BoundQuickExit)},
    {true, "abort", reinterpret_cast<void*>(BoundAbort)},
};

// The real address of each binding in every module loaded now, and ours for it.
struct Replacement {
    void* real;
    void* ours;
};
std::vector<Replacement> g_replacements;

void* Ours(void* real)
{
    if (!real) return nullptr;
    for (const Replacement& replacement : g_replacements)
        if (replacement.real == real) return replacement.ours;
    return nullptr;
}

FARPROC WINAPI BoundGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC found = GetProcAddress(module, name);
    void* ours = Ours(reinterpret_cast<void*>(found));
    return ours ? reinterpret_cast<FARPROC>(ours) : found;
}

void FindReplacements()
{
    auto add = [](const wchar_t* module_name, bool runtime) {
        HMODULE module = GetModuleHandleW(module_name);
        if (!module) return;
        for (const Binding& binding : kBindings) {
            if (binding.runtime != runtime) continue;
            void* real = reinterpret_cast<void*>(GetProcAddress(module, binding.name));
            if (real && !Ours(real)) g_replacements.push_back({real, binding.ours});
        }
    };
    for (const wchar_t* name : kSystemModules) add(name, false);
    for (const wchar_t* name : kRuntimeModules) add(name, true);
    g_terminate_process = reinterpret_cast<TerminateProcessProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "TerminateProcess")));
    g_nt_terminate_process = reinterpret_cast<NtTerminateProcessProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtTerminateProcess")));
}

// Whether a module is the system's (in the Windows folder), not the plug-in's own.
bool IsSystemModule(HMODULE module)
{
    wchar_t path[MAX_PATH], windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (!GetModuleFileNameW(module, path, MAX_PATH) || length == 0 || length >= MAX_PATH) return true;
    return _wcsnicmp(path, windows, length) == 0 && (path[length] == L'\\' || path[length] == L'/');
}

// Binds the module's process-ending imports, and those of the DLLs of its own it imports from.
void BindImports(HMODULE module, std::vector<HMODULE>* bound)
{
    bound->push_back(module);
    for (void** slot : pe_image::ImportSlots(module))
        if (void* ours = Ours(*slot)) pe_image::WriteSlot(slot, ours);
    for (HMODULE imported : pe_image::ImportedModules(module)) {
        bool seen = imported == GetModuleHandleW(nullptr);
        for (HMODULE earlier : *bound) seen = seen || earlier == imported;
        if (!seen && !IsSystemModule(imported)) BindImports(imported, bound);
    }
}

}  // namespace

bool WatchPlugin(HMODULE plugin)
{
    FindReplacements();
    std::vector<HMODULE> bound;
    BindImports(plugin, &bound);
    // The recorder calls the entry it routes; it is set before any call can arrive.
    g_plug_main = reinterpret_cast<PLUGMAINPROC>(reinterpret_cast<void*>(GetProcAddress(plugin, "plugMain")));
    if (g_plug_main && pe_image::RouteExport(plugin, "plugMain", reinterpret_cast<void*>(RecordedPlugMain))) return true;
    g_plug_main = nullptr;
    return false;
}

namespace plugin_watch {

namespace {

bool Read(const CallSlot& slot, Call* call)
{
    const DWORD thread = static_cast<DWORD>(InterlockedCompareExchange(const_cast<volatile LONG*>(&slot.thread), 0, 0));
    const LONG64 since = InterlockedCompareExchange64(const_cast<volatile LONG64*>(&slot.since), 0, 0);
    const DWORD code = static_cast<DWORD>(InterlockedCompareExchange(const_cast<volatile LONG*>(&slot.code), 0, 0));
    if (thread == 0 || since == 0) return false;
    call->name = CallName(code);
    call->thread = thread;
    call->since = static_cast<ULONGLONG>(since);
    return true;
}

}  // namespace

bool Recording() { return g_plug_main != nullptr; }

bool CallOn(DWORD thread, Call* call)
{
    bool found = false;
    for (const CallSlot& slot : g_calls) {
        Call candidate;
        // The latest on that thread: the plug-in calling its own entry is in both.
        if (Read(slot, &candidate) && candidate.thread == thread && (!found || candidate.since >= call->since)) {
            *call = candidate;
            found = true;
        }
    }
    return found;
}

bool OldestCall(Call* call)
{
    bool found = false;
    for (const CallSlot& slot : g_calls) {
        Call candidate;
        if (Read(slot, &candidate) && (!found || candidate.since < call->since)) {
            *call = candidate;
            found = true;
        }
    }
    return found;
}

LONG FramesDone() { return InterlockedCompareExchange(&g_frames_done, 0, 0); }

const wchar_t* CallName(DWORD code)
{
    static const wchar_t* const kNames[] = {
        L"FF_GETINFO",          L"FF_INITIALISE",     L"FF_DEINITIALISE",      L"FF_PROCESSFRAME",
        L"FF_GETNUMPARAMETERS", L"FF_GETPARAMETERNAME", L"FF_GETPARAMETERDEFAULT", L"FF_GETPARAMETERDISPLAY",
        L"FF_SETPARAMETER",     L"FF_GETPARAMETER",   L"FF_GETPLUGINCAPS",     L"FF_INSTANTIATE",
        L"FF_DEINSTANTIATE",    L"FF_GETEXTENDEDINFO", L"FF_PROCESSFRAMECOPY", L"FF_GETPARAMETERTYPE",
        L"FF_GETINPUTSTATUS"};
    return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : L"an unknown FreeFrame call";
}

}  // namespace plugin_watch
