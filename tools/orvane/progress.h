/*
 * Progress of `orvane apply`: frame, total, percent, frames per second and
 * time left; on a console one line rewritten in place a few times a second,
 * elsewhere (a pipe, a log file) a plain line every few seconds; then a
 * one-line summary. On stdout, or on stderr when stdout carries the frames.
 * Nothing at all when quiet. Called from the main thread only.
 */
#ifndef ORVANE_TOOLS_ORVANE_PROGRESS_H
#define ORVANE_TOOLS_ORVANE_PROGRESS_H

#include "console.h"

#include <windows.h>

#include <string>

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
    double m_last_report = 0.0;
    bool m_reported = false;
    size_t m_line_length = 0;  // of the progress line on the console, to clear it
};

#endif
