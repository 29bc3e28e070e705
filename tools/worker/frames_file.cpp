/*
 * The frames file, mapped, see frames_file.h.
 */
#include "tools/worker/frames_file.h"

#include "tools/host/tool_error.h"

// Opens the file, checks its size and maps it, in that order, with each failure going through
// fail. That lambda calls Close itself, because a constructor that throws gets no destructor call.
FramesFile::FramesFile(const std::wstring& path, const orvane_protocol::FrameLayout& layout) : m_layout(layout)
{
    auto fail = [&](const wchar_t* what) {
        // Read before Close, whose calls could replace the error code.
        const DWORD error = GetLastError();
        Close();
        throw ToolError(ExitCode::Failed, std::wstring(what) + L" the frames file " + path + L": " +
                                              DescribeLastError(error));
    };
    m_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) fail(L"cannot open");
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file, &size)) fail(L"cannot read the size of");
    if (static_cast<uint64_t>(size.QuadPart) < layout.fileBytes) {
        // A short file is no system error, so one is set for fail to describe.
        SetLastError(ERROR_HANDLE_EOF);
        fail(L"too small:");
    }
    m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!m_mapping) fail(L"cannot map");
    m_view = static_cast<BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(layout.fileBytes)));
    if (!m_view) fail(L"cannot map a view of");
}

FramesFile::~FramesFile()
{
    Close();
}

// Releases in the reverse order of creation and skips what was never made; the resets at the end
// allow a second call.
void FramesFile::Close()
{
    if (m_view) UnmapViewOfFile(m_view);
    if (m_mapping) CloseHandle(m_mapping);
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_view = nullptr;
    m_mapping = nullptr;
    m_file = INVALID_HANDLE_VALUE;
}
