/*
 * Examining plug-ins in child processes. `orvane plugins` and `orvane params`
 * hand each plug-in to `orvane __probe` (this same program, RunProbe), so a
 * plug-in that blocks (a modal message box in FF_INITIALISE), crashes or ends
 * the process costs only its own answer. The child announces each call into
 * the plug-in before it makes it, then what it learnt, one record a line on
 * its stdout; its stderr goes into the same pipe and carries its one
 * "orvane:" line when it fails. The parent gives every call --timeout seconds
 * and ends a child that takes longer; a few children run at once.
 *
 * Records, UTF-8, fields separated by tabs (every text in them is printable,
 * PrintableText16, so none holds a tab):
 *   call       CALL                       about to call the plug-in ("FF_INITIALISE")
 *   name       TEXT                       PluginProbe::FreeFrameName
 *   needs      DEPTH INPUT-FRAMES         PluginProbe::Needs
 *   parameter  INDEX NAME DEFAULT DISPLAY  DEFAULT: the float's bits in hex, or "-"
 *   done                                  all of it was answered
 *
 * Children are started and watched from the main thread only; a job object
 * ends every one still running when orvane ends, however it ends.
 */
#ifndef ORVANE_TOOLS_ORVANE_COMMANDS_PROBE_CHILD_H
#define ORVANE_TOOLS_ORVANE_COMMANDS_PROBE_CHILD_H

#include "tools/host/plugin_probe.h"
#include "tools/host/tool_error.h"

#include <windows.h>

#include <string>
#include <vector>

struct PluginExamination {
    enum class End {
        Answered,  // every record arrived
        Failed,    // the child ended without them: code and message say why
        NoAnswer,  // a call did not come back within the time limit: the child was ended
    };
    End end = End::Failed;
    std::wstring name = L"-";
    bool needs_known = false;
    PluginNeeds needs;
    std::vector<ParameterInfo> parameters;
    ExitCode code = ExitCode::Failed;  // Failed: the child's exit code
    std::wstring message;              // Failed: its "orvane:" line without the prefix
    std::wstring call;                 // the call into the plug-in last announced
};

// Examines each plug-in in a child process of its own: name, needs and
// parameters (with their display texts when `display`). One examination
// each, in the order given. timeout_seconds 0: no limit.
// ToolError(Failed) when no child can be started; Interrupted or Terminated
// when a stop is asked for (run_guard.h), the children then ended.
std::vector<PluginExamination> ExamineInChildren(const std::vector<PluginFile>& plugins, bool display,
                                                 DWORD timeout_seconds);

// "does not answer in 5 s: blocked in FF_INITIALISE", for a NoAnswer.
std::wstring NoAnswerWords(const PluginExamination& examination, DWORD timeout_seconds);

#endif
