/*
 * RunGuard: the ways a run can end without its steps returning, handled in
 * one place so that each ends with one `orvane:` line, its own exit code and
 * nothing left behind:
 *
 *  - Ctrl-C (ExitCode::Interrupted) and Ctrl-Break, a closed console, log-off
 *    or shutdown (ExitCode::Terminated): the console control handler asks
 *    the main thread to stop (StopRequested, ThrowIfStopRequested), which
 *    unwinds normally: graph stopped, temporary file removed. If the main
 *    thread has not finished within a few seconds (a graph that does not
 *    stop, a plug-in that never returns), or on a second Ctrl-C, the handler
 *    ends the process itself.
 *  - A crash (ExitCode::PluginCrashed), a stack overflow among them: the
 *    faulting thread hands the fault to the guard's own thread (an
 *    overflowed stack has no room to say anything) and waits; that thread
 *    names the plug-in, the FreeFrame call in flight (plugin_watch.h) and
 *    the fault, and ends the process. The filter itself catches nothing;
 *    the tool does.
 *  - The plug-in ending the process (ExitProcess, exit, abort ...): its
 *    calls are bound to ours (plugin_watch.h), which end the run as its
 *    crash (PluginEndedTheProcess), never with the plug-in's exit code.
 *  - No progress for the timeout (ExitCode::NoAnswer): the guard's thread
 *    ends the process when nothing happened for that long, naming the
 *    plug-in when it is a call into it that has not returned (a plug-in
 *    stuck in a frame), else what the tool was waiting for (a platform
 *    splitter that hangs inside Connect).
 *
 * Ending the process abruptly cannot unwind the main thread, so what must be
 * undone then is arranged beforehand: temporary files are held with a
 * delete-on-close disposition (output_file.h), which the system carries out
 * when the process ends however it ends (also when Wine's process is killed
 * by SIGTERM or SIGKILL), and an EmergencyAction does the rest (stopping
 * ffmpeg and removing its file).
 *
 * Threads: one RunGuard, created and destroyed on the main thread around a
 * command. SetActivity, PluginCall and the plug-in record are main-thread
 * calls; NoteProgress and NoteFrame come from any thread (the streaming
 * thread writes frames). The console handler, the guard's thread and the
 * crash handlers run on threads of their own and only read what these
 * publish. The guard's thread outlives the RunGuard (its watchdog stops),
 * so a crash while the process ends is still reported.
 */
#ifndef ORVANE_TOOLS_HOST_RUN_GUARD_H
#define ORVANE_TOOLS_HOST_RUN_GUARD_H

#include "tools/host/tool_error.h"

#include <windows.h>

#include <string>

class RunGuard {
public:
    // Installs the handlers; timeout_seconds 0: no watchdog.
    explicit RunGuard(DWORD timeout_seconds);
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard();
};

namespace run_guard {

// What the main thread is doing now ("connecting INPUT to the filter"), for
// the timeout's message; also counts as progress.
void SetActivity(const std::wstring& what);

// Something moved on (a frame was written, ffmpeg answered).
void NoteProgress();

// A frame left the filter: progress, and the count a crash message gives.
void NoteFrame();

// The plug-in a crash is attributed to: its name as the user gave it and
// its full path (to recognise its module).
void SetPlugin(const std::wstring& given, const std::wstring& full_path);

// While the graph runs, a crash on another thread than the main one is
// attributed to FF_PROCESSFRAME, the only call the streaming thread makes,
// when the plug-in's calls are not recorded (plugin_watch.h).
void SetStreaming(bool streaming);

// The plug-in called something that ends the process (`called`:
// "ExitProcess(0)") from `from`: ends the run as its crash, naming the
// FreeFrame call and the frame it came in.
[[noreturn]] void PluginEndedTheProcess(const wchar_t* called, void* from);

// The FreeFrame call(s) the main thread is making into the plug-in, for the
// lifetime of the object ("FF_INITIALISE", "FF_INSTANTIATE").
class PluginCall {
public:
    explicit PluginCall(const wchar_t* call);
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;
    ~PluginCall();

private:
    const wchar_t* m_previous;
};

// Work that must be done before the process ends abruptly, registered for
// the lifetime of the object. `run` is called at most once, on whatever
// thread ends the process, while the main thread may be stuck anywhere: it
// must take no lock the main thread could hold.
class EmergencyAction {
public:
    EmergencyAction(void (*run)(void* context), void* context);
    EmergencyAction(const EmergencyAction&) = delete;
    EmergencyAction& operator=(const EmergencyAction&) = delete;
    ~EmergencyAction();

private:
    int m_slot;
};

// How the run ends when a handler ends it: its exit code, the FreeFrame call
// and the fault of a crash (null otherwise), and the `orvane:` line.
struct EndReport {
    ExitCode code;
    const wchar_t* call;
    const wchar_t* fault;
    const wchar_t* line;
};

// Called once, on the thread that ends the process, before the line is
// written, for a host whose parent wants the end in a form of its own (the
// frame worker tells orvane.so). Like an EmergencyAction it must take no
// lock the main thread could hold, nor touch the heap.
void SetEndReport(void (*report)(const EndReport& report));

// Whether a stop was asked for (Ctrl-C and the like).
bool StopRequested();
// Throws ToolError(Interrupted or Terminated) once a stop was asked for.
void ThrowIfStopRequested();

// The right to print the run's last line, taken once: false when the process
// is already being ended by a handler, which then prints it.
bool ClaimFinalWord();

}  // namespace run_guard

#endif
