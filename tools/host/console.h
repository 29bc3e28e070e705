/*
 * What orvane prints. A console gets wide text (WriteConsoleW), anything
 * else (a pipe, a file) UTF-8 with CRLF line ends, written at once with no
 * buffering so nothing is lost if the program dies.
 *
 * Progress of `orvane apply`: frame, total, percent, frames per second and
 * time left; on a console one line rewritten in place a few times a second,
 * elsewhere (a pipe, a log file) a line with the first frames and then one
 * every few seconds; then a one-line summary. On stdout, or on stderr when
 * stdout carries the frames. Nothing at all when quiet. Called from the main
 * thread only.
 */
#ifndef ORVANE_TOOLS_HOST_CONSOLE_H
#define ORVANE_TOOLS_HOST_CONSOLE_H

#include <windows.h>

#include <string>

enum class OutputStream { Out, Err };

// Whether the stream is an interactive console, where a line may be
// rewritten in place with '\r'.
bool IsConsole(OutputStream stream);

// Writes text; '\n' ends a line.
void Write(OutputStream stream, const std::wstring& text);

// For `apply ... -`: the standard output handle, taken for the frames
// alone. From then on the process's standard output, the handle and the C
// runtimes' descriptor 1 alike, is its standard error, so nothing that
// anything in the process prints (a plug-in, a library) lands among the
// frames. Call before the plug-in is loaded (its own C runtime reads the
// handles when it starts).
HANDLE TakeStandardOutputForFrames();

// Writes every byte to a file, pipe or stream handle, however many calls
// that takes: S_OK, the failed call's error, or ERROR_NO_DATA for a call that
// took nothing (a pipe whose reader has gone). Any thread.
HRESULT WriteAll(HANDLE handle, const void* bytes, DWORD size);

class Progress {
public:
    // total_frames: the frames expected, 0 when unknown. Starts the clock.
    Progress(bool quiet, LONGLONG total_frames, OutputStream stream);

    // Reports `frames` done, if it is time to.
    void Update(LONGLONG frames);

    // Clears the progress line and prints "N frames in S s (F fps) -> OUTPUT".
    void Finish(LONGLONG frames, const std::wstring& output);

private:
    double Seconds() const;
    std::wstring Line(LONGLONG frames) const;

    const bool m_quiet;
    const OutputStream m_stream;
    const bool m_console;
    const LONGLONG m_total;
    LARGE_INTEGER m_frequency;
    LARGE_INTEGER m_start;
    double m_dLastReport = 0.0;
    bool m_reported = false;
    size_t m_cchLine = 0;  // of the progress line on the console, to clear it
};

#endif
