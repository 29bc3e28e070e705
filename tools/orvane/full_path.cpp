/*
 * FullPath, see full_path.h.
 */
#include "full_path.h"

#include "tool_error.h"

#include <windows.h>

std::wstring FullPath(const std::wstring& path, ExitCode failure, const std::wstring& role)
{
    // Called without a buffer, the function returns the size including the terminating null, and
    // on success with one the length without it. "C:\a" gives 5, then 4.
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
