/*
 * The plug-in watched from inside while it runs, for the run guard
 * (run_guard.h), which names the plug-in, its call and its frame whatever
 * ends the run:
 *
 *  - Calls: the plug-in's plugMain export is routed through a recorder, so
 *    every later call into it (the filter's frames and instance calls on
 *    any thread) is known while it is in flight: which FreeFrame call, on
 *    which thread, since when; and how many frames it has finished. A crash
 *    or an attempt to end the process is then named by the call it came
 *    in, and a call that never returns by its name (not "the platform").
 *  - Ends: its imports of the calls that end a process (ExitProcess,
 *    TerminateProcess on its own process, ntdll's RtlExitUserProcess and
 *    NtTerminateProcess, FatalExit, FatalAppExit, the C runtime's exit,
 *    _exit, _Exit, quick_exit, abort) are bound to ours, and so is its
 *    GetProcAddress, which hands ours out for them. Ours end the run as the
 *    plug-in's crash (exit 12, one line, nothing committed); the process
 *    can then never end with the plug-in's code, 0 least of all. The DLLs
 *    of its own that it imports from (not the system's) are bound alike.
 *
 * WatchPlugin runs once, on the main thread, after the plug-in is loaded
 * and before the filter asks it for plugMain. What is read here is written
 * with interlocked operations and read by any thread, the handlers too.
 */
#ifndef ORVANE_TOOLS_HOST_PLUGIN_WATCH_H
#define ORVANE_TOOLS_HOST_PLUGIN_WATCH_H

#include <windows.h>

// Routes the loaded plug-in's plugMain and binds its process-ending
// imports. False when plugMain cannot be routed (its calls are then not
// recorded; the imports are bound all the same).
bool WatchPlugin(HMODULE plugin);

namespace plugin_watch {

// A call into the plug-in that has not returned.
struct Call {
    const wchar_t* name = nullptr;  // "FF_PROCESSFRAME"
    DWORD thread = 0;
    ULONGLONG since = 0;  // GetTickCount64 when it began
};

// Whether the plug-in's calls are being recorded.
bool Recording();
// The call in flight on `thread`; false when there is none.
bool CallOn(DWORD thread, Call* call);
// The call in flight that began first; false when there is none.
bool OldestCall(Call* call);
// FF_PROCESSFRAME calls that have returned.
LONG FramesDone();

// The name of a FreeFrame 1.0 function code ("FF_INSTANTIATE"), or null.
const wchar_t* CallName(DWORD code);

}  // namespace plugin_watch

#endif
