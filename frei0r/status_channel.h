/*
 * The status channel: records of what orvane.so's instances do, for the
 * program that started the host (bin/orvane apply reads them to report a
 * failure with orvane's own exit code). The environment names it:
 * ORVANE_STATUS is the path of a file the records are appended to, created
 * if need be (mode 0600); without it no record is written.
 *
 * One record per line, each a JSON object, written whole with one append.
 * Every record has "record" (its kind) and "instance", the instance's
 * number in this process (1, 2, ... in the order the instances started
 * their workers), and "pid", this process's id:
 *
 *   {"record": "up", "instance": 1, "pid": 4242, "plugin": "/home/me/fx/invert.dll",
 *    "bits": 32, "width": 1920, "height": 1080}
 *      the instance's worker is up: the plug-in's file as the worker loaded
 *      it (a Linux path when it lies on Wine's Z: drive), its bits, the
 *      frame size.
 *   {"record": "failed", "instance": 1, "pid": 4242, "kind": "crash",
 *    "call": "FF_PROCESSFRAME", "fault": "access violation (0xC0000005) ...",
 *    "message": "the plug-in crash crashed in FF_PROCESSFRAME ...", "exit": 12, "frames": 2}
 *      the instance failed; its later frames pass unprocessed and nothing is
 *      restarted; also while the host destroys the instance, when the
 *      plug-in crashes or ends the process as it is let go. "kind": "load"
 *      (the plug-in did not load, initialise or instantiate; exit 6 or 7),
 *      "crash" (the plug-in crashed; exit 12), "no-answer" (no answer
 *      within the time limit; exit 13), "parameter"
 *      (a parameter the plug-in does not take; exit 8), "died" (the worker
 *      ended otherwise: killed, or failed for another reason, with the code
 *      it ended with, or 1 when a signal ended it). "call" and "fault" are
 *      the FreeFrame call and the fault of a crash, empty otherwise;
 *      "message" is the line orvane.so wrote on stderr, without "orvane: ";
 *      "exit" is the exit code orvane.exe gives for the kind; "frames" the
 *      frames processed before.
 *   {"record": "end", "instance": 1, "pid": 4242, "frames": 250}
 *      the host destroyed the instance (written before f0r_destruct
 *      returns): the frames its plug-in processed. Also after a failure.
 *
 * Texts are JSON strings (UTF-8, with \" \\ and \u00XX escapes); numbers
 * are integers. A reader ignores fields it does not know. The front end
 * parses the records in bin/orvane_front/status_records.py.
 *
 * Threads: any instance on any thread; each record is one write(2) to a file
 * opened for appending, so records of instances running at once never mix.
 */
#ifndef ORVANE_FREI0R_STATUS_CHANNEL_H
#define ORVANE_FREI0R_STATUS_CHANNEL_H

#include <cstdint>
#include <string>

namespace orvane_bridge {

struct UpRecord {
    std::string plugin;
    uint32_t bits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct FailedRecord {
    std::string kind;
    std::string call;
    std::string fault;
    std::string message;
    int exitCode = 0;
    uint64_t frames = 0;
};

// The records as the channel writes them, one line each with its '\n'.
std::string UpLine(unsigned instance, long pid, const UpRecord& up);
std::string FailedLine(unsigned instance, long pid, const FailedRecord& failed);
std::string EndLine(unsigned instance, long pid, uint64_t frames);

// Appends a line to the file ORVANE_STATUS names; nothing without it. A
// file that cannot be opened or written loses the record: the effect goes on.
void WriteStatus(const std::string& line);

}  // namespace orvane_bridge

#endif
