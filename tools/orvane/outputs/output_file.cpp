/*
 * The output file and its temporary twin, see output_file.h.
 */
#include "tools/orvane/outputs/output_file.h"

#include "tools/host/console.h"
#include "tools/host/paths.h"
#include "tools/host/tool_error.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Asks the system to remove the file when its last handle closes (or not).
bool SetDeleteOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A new file for reading and writing; others may read it (a check, ffmpeg
// under Wine, which opens by Unix path and is not bound by the sharing).
HANDLE CreateHeld(const std::wstring& path, bool inheritable)
{
    // The inherit flag decides whether a child process started with handle inheritance receives
    // this handle.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
    // DELETE access is what lets SetDeleteOnClose change the disposition through this handle.
    // CREATE_NEW fails when the path exists, so a file already there is never opened or emptied.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && !SetDeleteOnClose(file, true)) {
        // Without the disposition nothing could remove it after a crash.
        const DWORD error = GetLastError();
        // The error was read first because closing and deleting may overwrite it; it is put back
        // below for the caller's message.
        CloseHandle(file);
        DeleteFileW(path.c_str());
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

// All the checks run before anything is created, so a refused OUTPUT leaves the disk untouched.
// They hold only for this moment: Commit deals with a file that appears later.
OutputFile::OutputFile(const std::wstring& given, bool replace, const std::wstring& extension)
    : m_given(given), m_path(FullPath(given, ExitCode::OutputUnwritable, L"OUTPUT")), m_replace(replace)
{
    DWORD attributes = GetFileAttributesW(m_path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw ToolError(ExitCode::OutputUnwritable, L"OUTPUT " + m_given + L" is a folder");
        if (!replace) throw ToolError(ExitCode::OutputExists, L"OUTPUT " + m_given + L" exists (--force replaces it)");
        // True only when a file was there and may be replaced; m_replace alone says just that
        // replacing is allowed.
        m_replaces = true;
    }
    std::wstring folder = m_path.substr(0, m_path.find_last_of(L"\\/") + 1);
    DWORD folder_attributes = GetFileAttributesW(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES || !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ToolError(ExitCode::OutputUnwritable, L"the folder of OUTPUT " + m_given + L" does not exist");

    // Named after OUTPUT and this process, ending like the file it becomes.
    std::wstring stem = m_path + L".orvane-" + std::to_wstring(GetCurrentProcessId());
    // The empty name makes the body run once before Exists is asked. For C:\v\a.mp4, process 1234
    // and extension .mp4 the first try is C:\v\a.mp4.orvane-1234.tmp.mp4, the second
    // C:\v\a.mp4.orvane-1234-1.tmp.mp4.
    for (unsigned attempt = 0; m_temporary.empty() || Exists(m_temporary); ++attempt)
        m_temporary = stem + (attempt ? L"-" + std::to_wstring(attempt) : L"") + L".tmp" + extension;
}

// After a successful Commit the handle is invalid and m_committed is set, so nothing is removed.
// When the move in Commit failed, the handle is closed already and the deletion by name clears the
// file away.
OutputFile::~OutputFile()
{
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);  // removes the file: delete on close
    if (!m_committed) DeleteFileW(m_temporary.c_str());           // made by someone else (ffmpeg on Windows)
}

HANDLE OutputFile::Create()
{
    m_handle = CreateHeld(m_temporary, false);
    if (m_handle == INVALID_HANDLE_VALUE)
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot create a file beside OUTPUT " + m_given + L": " + DescribeLastError(GetLastError()));
    return m_handle;
}

void OutputFile::FlushToDisk()
{
    // A file someone else wrote (ffmpeg on Windows) is opened for it.
    HANDLE file = m_handle;
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE although nothing is
    // written here.
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileW(m_temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const BOOL flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    // Read before the CloseHandle below can change it. When the open failed, the flush was skipped
    // and this is still the open's error.
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE && file != m_handle) CloseHandle(file);
    if (!flushed)
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot write OUTPUT " + m_given + L" to the disk: " + DescribeLastError(error));
}

void OutputFile::Commit()
{
    // The order matters: with the disposition still set, closing the handle would delete the
    // finished file. With no handle, another program wrote the file and only the move is left to
    // do.
    if (m_handle != INVALID_HANDLE_VALUE) {
        if (!SetDeleteOnClose(m_handle, false))
            throw ToolError(ExitCode::OutputUnwritable,
                            L"cannot keep the finished file for OUTPUT " + m_given + L": " +
                                DescribeLastError(GetLastError()));
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when a file has appeared at OUTPUT since
    // the constructor looked, which becomes OutputExists below. MOVEFILE_WRITE_THROUGH makes the
    // call wait until the move is on the disk, asked for only when an older file is lost by it.
    DWORD flags = (m_replace ? MOVEFILE_REPLACE_EXISTING : 0) | (m_replaces ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(m_temporary.c_str(), m_path.c_str(), flags)) {
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw ToolError(ExitCode::OutputExists,
                            L"OUTPUT " + m_given + L" appeared while it was being made (--force replaces it)");
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot move the finished file to OUTPUT " + m_given + L": " + DescribeLastError(error));
    }
    // Set only after the move, so that each throw above leaves the temporary file to the
    // destructor.
    m_committed = true;
}

HeldFile::~HeldFile() { Close(); }

// Can be called again, as the destructor does after an explicit Close: the cleared handle and path
// turn the second call into a no-op.
void HeldFile::Close()
{
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    if (!m_path.empty()) DeleteFileW(m_path.c_str());
    m_path.clear();
}

// The path is cleared on success because Close, which the destructor calls, deletes whatever
// m_path names. On failure Close has removed the file already.
bool HeldFile::Keep()
{
    if (m_handle == INVALID_HANDLE_VALUE || !SetDeleteOnClose(m_handle, false)) {
        Close();
        return false;
    }
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_path.clear();
    return true;
}

bool HeldFile::Create(const std::wstring& path, bool inheritable)
{
    m_handle = CreateHeld(path, inheritable);
    if (m_handle == INVALID_HANDLE_VALUE) return false;
    // Stored only once the file is ours. If creation failed because the path was taken, a stored
    // path would have Close delete someone else's file.
    m_path = path;
    return true;
}

std::string HeldFile::Contents() const
{
    std::string bytes;
    LARGE_INTEGER size = {};
    // No handle, an empty file and a file above 1 << 20 = 1048576 bytes all give an empty string,
    // so the caller cannot tell them apart.
    if (m_handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_handle, &size) || size.QuadPart <= 0 ||
        size.QuadPart > 1 << 20)
        return bytes;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    OVERLAPPED at = {};  // from the start, whatever the handle's position
    DWORD read = 0;
    if (!ReadFile(m_handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at)) read = 0;
    // Cuts the string to what was really read, which is nothing when the read failed.
    bytes.resize(read);
    return bytes;
}

CompletionRecord::CompletionRecord(const std::wstring& given) : m_given(given)
{
    const std::wstring path = FullPath(given, ExitCode::OutputUnwritable, L"the completion record");
    // A record of an earlier run goes first: it must never stand for this one.
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot replace the completion record " + given + L": " + DescribeLastError(GetLastError()));
    // HeldFile::Create takes only a path that is free, so this also fails if another file turned
    // up there after the deletion.
    if (!m_file.Create(path, false))
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot make the completion record " + given + L": " + DescribeLastError(GetLastError()));
}

void CompletionRecord::Complete(LONGLONG frames)
{
    const std::string text = "status=complete\r\nframes=" + std::to_string(frames) + "\r\n";
    // Write, flush and Keep each run only if the step before succeeded, so the record outlives the
    // process only after its text has reached the disk. After an earlier failure m_file still has
    // delete on close and takes the record with it.
    HRESULT hr = WriteAll(m_file.Handle(), text.data(), static_cast<DWORD>(text.size()));
    if (SUCCEEDED(hr) && !FlushFileBuffers(m_file.Handle())) hr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr) && !m_file.Keep()) hr = HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr))
        throw ToolError(ExitCode::OutputUnwritable, L"cannot write the completion record " + m_given + L": " +
                                                        DescribeResult(hr));
}
