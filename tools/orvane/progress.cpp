/*
 * Progress and summary lines, see progress.h.
 */
#include "progress.h"

#include "console.h"

#include <cwchar>

namespace {

constexpr double kConsoleInterval = 0.1;  // seconds between rewrites of the console line
constexpr double kLogInterval = 5.0;      // seconds between lines in a pipe or file

}  // namespace

Progress::Progress(bool quiet, LONGLONG total_frames)
    : m_quiet(quiet), m_console(IsConsole(OutputStream::Out)), m_total(total_frames)
{
    QueryPerformanceFrequency(&m_frequency);
    QueryPerformanceCounter(&m_start);
}

double Progress::Seconds() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
}

std::wstring Progress::Line(LONGLONG frames) const
{
    double seconds = Seconds();
    double fps = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    wchar_t text[128];
    if (m_total > 0)
        std::swprintf(text, 128, L"frame %lld of %lld, %.1f fps", frames, m_total, fps);
    else
        std::swprintf(text, 128, L"frame %lld, %.1f fps", frames, fps);
    return text;
}

void Progress::Update(LONGLONG frames)
{
    if (m_quiet) return;
    double now = Seconds();
    // m_last_report starts at 0, so the first line also waits a full interval.
    if (now - m_last_report < (m_console ? kConsoleInterval : kLogInterval)) return;
    m_last_report = now;
    std::wstring line = Line(frames);
    if (m_console) {
        size_t length = line.size();
        // Blanks cover the tail of a longer previous line: 18 characters after 20 get 2 blanks,
        // and 18 is remembered.
        if (line.size() < m_line_length) line.append(m_line_length - line.size(), L' ');
        m_line_length = length;
        Write(OutputStream::Out, L"\r" + line);
    } else {
        Write(OutputStream::Out, line + L"\n");
    }
}

void Progress::Finish(LONGLONG frames, const std::wstring& output)
{
    if (m_quiet) return;
    double seconds = Seconds();
    // A zero length means no console line was written, so there is nothing to wipe.
    if (m_console && m_line_length) Write(OutputStream::Out, L"\r" + std::wstring(m_line_length, L' ') + L"\r");
    wchar_t text[128];
    std::swprintf(text, 128, L"%lld frames in %.2f s (%.1f fps) -> ", frames, seconds,
                  seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0);
    Write(OutputStream::Out, text + output + L"\n");
}
