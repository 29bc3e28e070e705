/*
 * Console and redirected output, see console.h.
 */
#include "console.h"

#include <windows.h>

namespace {

// The process's own standard handle, looked up afresh on each call; it is borrowed, so nothing
// here closes it.
HANDLE Handle(OutputStream stream)
{
    return GetStdHandle(stream == OutputStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// WriteFile may take fewer bytes than asked, so the loop resumes at the first unwritten one. A
// failed or zero-byte write drops the rest, which also keeps the loop from spinning.
void WriteBytes(HANDLE handle, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return;  // nowhere left to report it
        done += written;
    }
}

std::string Utf8WithCrlf(const std::wstring& text)
{
    std::wstring crlf;
    crlf.reserve(text.size() + 8);
    for (wchar_t c : text) {
        // "a\nb" grows from 3 characters to 4. A '\r' already in the text is kept, so callers pass
        // bare '\n'.
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    // The first call only measures. With an explicit length no terminator is counted; empty text
    // or a failure gives 0 and so an empty string.
    int size =
        WideCharToMultiByte(CP_UTF8, 0, crlf.data(), static_cast<int>(crlf.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, crlf.data(), static_cast<int>(crlf.size()), bytes.data(), size, nullptr,
                            nullptr);
    return bytes;
}

}  // namespace

bool IsConsole(OutputStream stream)
{
    DWORD mode = 0;
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

void Write(OutputStream stream, const std::wstring& text)
{
    HANDLE handle = Handle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    WriteBytes(handle, Utf8WithCrlf(text));
}
