/*
 * The exit codes of orvane, one per kind of failure, so scripts can tell them
 * apart. `orvane --help` lists them; keep that text (usage.cpp) in step.
 * 5 is left out on purpose: Wine reports a crashed program with it.
 */
#ifndef ORVANE_TOOLS_EXIT_CODES_H
#define ORVANE_TOOLS_EXIT_CODES_H

enum class ExitCode : int {
    Success = 0,
    Failed = 1,              // the platform failed while building or running the graph
    Usage = 2,               // unknown command or option, missing or extra argument
    InputUnreadable = 3,     // INPUT is missing, a folder, or cannot be opened
    InputNotVideo = 4,       // the platform cannot turn INPUT into RGB24 video
    PluginUnusable = 6,      // the plug-in does not load or has no plugMain
    PluginRefused = 7,       // the plug-in refused to initialise or instantiate
    BadParameter = 8,        // --param: malformed, unknown index, value not in 0..1
    OutputExists = 9,        // OUTPUT exists and --force was not given
    OutputUnwritable = 10,   // OUTPUT cannot be written (folder missing, write failed)
    FilterUnavailable = 11,  // the Orvane filter is neither registered nor beside orvane.exe
};

#endif
