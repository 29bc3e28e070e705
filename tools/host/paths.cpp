/*
 * Path forms, see paths.h.
 */
#include "tools/host/paths.h"

#include <windows.h>

#include <cwctype>

std::wstring FullPath(const std::wstring& path, ExitCode failure, const std::wstring& role)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD length = size ? GetFullPathNameW(path.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size) {
        const DWORD error = GetLastError();
        throw ToolError(failure, L"cannot use " + path + L" as " + role + L": " + DescribeLastError(error));
    }
    full.resize(length);
    return full;
}

std::wstring ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ProgramFolder()
{
    const std::wstring path = ProgramPath();
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring FileNamePart(const std::wstring& path)
{
    size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring LowerExtension(const std::wstring& path)
{
    std::wstring name = FileNamePart(path);
    size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0) return L"";
    std::wstring extension = name.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

bool IsFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ToAnsi(const std::wstring& text, std::string* ansi)
{
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy) return false;
    ansi->assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, ansi->data(), bytes, nullptr, nullptr);
    ansi->pop_back();  // the NUL
    return true;
}

std::wstring FromAnsi(const std::string& ansi)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    return wide;
}

namespace {

// Wine's own exports for its path mapping; absent on Windows.
typedef char*(CDECL* UnixFileNameProc)(const wchar_t*);
typedef wchar_t*(CDECL* DosFileNameProc)(const char*);

FARPROC Kernel32Export(const char* name) { return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name); }

}  // namespace

bool RunningUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

bool UnixPath(const std::wstring& windows_path, std::string* unix_path)
{
    auto to_unix = reinterpret_cast<UnixFileNameProc>(
        reinterpret_cast<void*>(Kernel32Export("wine_get_unix_file_name")));
    if (!to_unix) return false;
    char* mapped = to_unix(windows_path.c_str());  // HeapAlloc'd, UTF-8
    if (!mapped) return false;
    unix_path->assign(mapped);
    HeapFree(GetProcessHeap(), 0, mapped);
    return true;
}

bool WindowsPathOfUnix(const std::string& unix_path, std::wstring* windows_path)
{
    auto to_dos =
        reinterpret_cast<DosFileNameProc>(reinterpret_cast<void*>(Kernel32Export("wine_get_dos_file_name")));
    if (!to_dos) return false;
    wchar_t* mapped = to_dos(unix_path.c_str());
    if (!mapped) return false;
    windows_path->assign(mapped);
    HeapFree(GetProcessHeap(), 0, mapped);
    return true;
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return L"";
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring ReadableInput(const std::wstring& input)
{
    const std::wstring path = FullPath(input, ExitCode::InputUnreadable, L"INPUT");
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ToolError(ExitCode::InputUnreadable, L"INPUT " + input + L" is a folder");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            throw ToolError(ExitCode::InputUnreadable, L"INPUT " + input + L" does not exist");
        throw ToolError(ExitCode::InputUnreadable, L"cannot read INPUT " + input + L": " + DescribeLastError(error));
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (type != FILE_TYPE_DISK)
        throw ToolError(ExitCode::InputUnreadable,
                        L"INPUT " + input + (type == FILE_TYPE_PIPE ? L" is a named pipe (FIFO)" : L" is a device") +
                            L", not a file: orvane reads INPUT more than once and out of order, so it must be a "
                            L"file (save the stream to one first)");
    return path;
}
