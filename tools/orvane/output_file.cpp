/*
 * The output file and its temporary twin, see output_file.h.
 */
#include "output_file.h"

#include "full_path.h"
#include "tool_error.h"

#include <windows.h>

namespace {

// Settles the output path and a sibling name before any work, then decides that sibling's fate at
// the end. The constructor only checks and picks names, so its errors come before any file exists.
// The caller then fills and closes the file at TemporaryPath() and calls Commit. The destructor
// deletes by that name unless m_committed says it has moved.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

OutputFile::OutputFile(const std::wstring& path, bool replace)
    : m_path(FullPath(path, ExitCode::OutputUnwritable, L"OUTPUT")), m_replace(replace)
{
    DWORD attributes = GetFileAttributesW(m_path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw ToolError(ExitCode::OutputUnwritable, L"OUTPUT " + m_path + L" is a folder");
        if (!replace) throw ToolError(ExitCode::OutputExists, L"OUTPUT " + m_path + L" exists (--force replaces it)");
    }
    std::wstring folder = m_path.substr(0, m_path.find_last_of(L"\\/") + 1);
    DWORD folder_attributes = GetFileAttributesW(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES || !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ToolError(ExitCode::OutputUnwritable, L"the folder of OUTPUT, " + folder + L", does not exist");

    // Named after OUTPUT and this process, ending in .avi like the file it becomes.
    std::wstring stem = m_path + L".orvane-" + std::to_wstring(GetCurrentProcessId());
    // The empty name forces a first pass; for out.avi in process 42 the names tried end in
    // out.avi.orvane-42.tmp.avi, then out.avi.orvane-42-1.tmp.avi.
    for (unsigned attempt = 0; m_temporary.empty() || Exists(m_temporary); ++attempt)
        m_temporary = stem + (attempt ? L"-" + std::to_wstring(attempt) : L"") + L".tmp.avi";
}

OutputFile::~OutputFile()
{
    if (!m_committed) DeleteFileW(m_temporary.c_str());
}

void OutputFile::Commit()
{
    // Without the replace flag the move itself refuses an existing target, which catches a file
    // created since the constructor looked.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (m_replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(m_temporary.c_str(), m_path.c_str(), flags)) {
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw ToolError(ExitCode::OutputExists,
                            L"OUTPUT " + m_path + L" appeared while it was being made (--force replaces it)");
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot move the finished file to " + m_path + L": " + DescribeLastError(error));
    }
    // Reached only after a successful move; a throw above leaves the temporary file to the
    // destructor.
    m_committed = true;
}
