/*
 * Console and redirected output, and the progress line, see console.h.
 */
#include "tools/host/console.h"

#include "tools/host/paths.h"

#include <cstdio>
#include <cwchar>
#include <io.h>

namespace {

// Sends text and raw bytes to the standard handles and builds the progress line on top of that.
// Write asks whether the handle is a console: if so the wide text goes out directly, otherwise it
// passes through Utf8WithCrlf and WriteAll. The handle is looked up on every call, so once
// TakeStandardOutputForFrames has run, text for Out lands on standard error. Progress decides in
// Update when a line is due, has Line format it, and shares the length of the last console line
// with Finish, which erases it.
HANDLE Handle(OutputStream stream)
{
    return GetStdHandle(stream == OutputStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}


// Callers pass bare '\n': a text that already held "\r\n" would come out as "\r\r\n".
std::string Utf8WithCrlf(const std::wstring& text)
{
    std::wstring crlf;
    crlf.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    return Utf8(crlf);
}

}  // namespace

bool IsConsole(OutputStream stream)
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on console handles, so a pipe, a file or a missing handle
    // counts as not a console.
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

void Write(OutputStream stream, const std::wstring& text)
{
    HANDLE handle = Handle(stream);
    // A process can have no standard handle at all (null), and GetStdHandle reports failure as
    // INVALID_HANDLE_VALUE; the text is then dropped.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Utf8WithCrlf(text);
    WriteAll(handle, bytes.data(), static_cast<DWORD>(bytes.size()));  // a failure has nowhere left to go
}

HANDLE TakeStandardOutputForFrames()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE), frames = nullptr;
    // Redirecting descriptor 1 closes the original handle, so the frames need a duplicate that
    // outlives it. It is not inheritable, so child processes don't get it. If duplication fails,
    // nothing is redirected and the original handle is returned.
    if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &frames, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return out;
    // Each C runtime loaded keeps its own descriptor 1; ours (msvcrt) and the
    // universal one that plug-ins of newer compilers bring. Closing the old
    // descriptor 1 clears the standard handle, so that is set last.
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    // Only a universal runtime that is already loaded needs this call; one loaded later picks up
    // the standard handle set below.
    if (HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll")) {
        using Dup2 = int(__cdecl*)(int, int);
        if (auto dup2 = reinterpret_cast<Dup2>(reinterpret_cast<void*>(GetProcAddress(ucrt, "_dup2")))) dup2(2, 1);
    }
    SetStdHandle(STD_OUTPUT_HANDLE, err);
    return frames;
}

HRESULT WriteAll(HANDLE handle, const void* bytes, DWORD size)
{
    const BYTE* next = static_cast<const BYTE*>(bytes);
    // WriteFile may take fewer bytes than asked, so the loop goes on from where the last call
    // stopped. A size of 0 writes nothing and gives S_OK.
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, next, size, &written, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
        if (written == 0) return HRESULT_FROM_WIN32(ERROR_NO_DATA);
        next += written;
        size -= written;
    }
    return S_OK;
}

namespace {

constexpr double kConsoleInterval = 0.1;  // seconds between rewrites of the console line
constexpr double kLogInterval = 5.0;      // seconds between lines in a pipe or file

}  // namespace

// Whether the stream is a console is settled here once, so any redirection of that stream has to
// come before construction.
Progress::Progress(bool quiet, LONGLONG total_frames, OutputStream stream)
    : m_quiet(quiet), m_stream(stream), m_console(IsConsole(stream)), m_total(total_frames)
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

// With 50 of 200 frames done after 10 s, the rate is 5.0 fps and the 150 left take 30 s: "frame 50
// of 200 (25%), 5.0 fps, 0:00:30 left".
std::wstring Progress::Line(LONGLONG frames) const
{
    double seconds = Seconds();
    double fps = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    wchar_t text[160];
    if (m_total > 0) {
        // More frames than expected may arrive; the rest is then held at 0 instead of going
        // negative.
        const LONGLONG left = m_total > frames ? m_total - frames : 0;
        // Adding 0.5 rounds to the nearest second; -1 marks a rate of zero, from which no time can
        // be derived.
        const long long seconds_left = fps > 0.0 ? static_cast<long long>(static_cast<double>(left) / fps + 0.5) : -1;
        wchar_t time_left[48] = L"time left unknown";
        if (seconds_left >= 0)
            std::swprintf(time_left, 48, L"%lld:%02lld:%02lld left", seconds_left / 3600, seconds_left / 60 % 60,
                          seconds_left % 60);
        std::swprintf(text, 160, L"frame %lld of %lld (%lld%%), %.1f fps, %ls", frames, m_total,
                      frames * 100 / m_total, fps, time_left);
    } else {
        std::swprintf(text, 160, L"frame %lld, %.1f fps", frames, fps);
    }
    return text;
}

void Progress::Update(LONGLONG frames)
{
    if (m_quiet || frames == 0) return;
    double now = Seconds();
    // A pipe or a log gets its first line with the first frames, then one every few seconds.
    if (m_reported && now - m_dLastReport < (m_console ? kConsoleInterval : kLogInterval)) return;
    // Lets the first report through at once; with m_dLastReport starting at 0, the interval test
    // alone would hold it back.
    m_reported = true;
    m_dLastReport = now;
    std::wstring line = Line(frames);
    if (m_console) {
        size_t length = line.size();
        // A shorter line would leave the tail of the previous one on screen, so it is padded:
        // after 40 characters, a line of 37 gets 3 blanks.
        if (line.size() < m_cchLine) line.append(m_cchLine - line.size(), L' ');
        // The length without padding is kept, since whatever lies beyond it is already blank.
        m_cchLine = length;
        Write(m_stream, L"\r" + line);
    } else {
        Write(m_stream, line + L"\n");
    }
}

void Progress::Finish(LONGLONG frames, const std::wstring& output)
{
    if (m_quiet) return;
    double seconds = Seconds();
    // The second '\r' returns the cursor to the start, so the summary overwrites the blanks.
    if (m_console && m_cchLine) Write(m_stream, L"\r" + std::wstring(m_cchLine, L' ') + L"\r");
    wchar_t text[128];
    std::swprintf(text, 128, L"%lld frames in %.2f s (%.1f fps) -> ", frames, seconds,
                  seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0);
    Write(m_stream, text + output + L"\n");
}
