/*
 * FullPath: a path from the command line made absolute against the current
 * folder (GetFullPathNameW), as the messages show it and the filter loads it.
 */
#ifndef ORVANE_TOOLS_ORVANE_FULL_PATH_H
#define ORVANE_TOOLS_ORVANE_FULL_PATH_H

#include "tool_error.h"

#include <string>

// The full path of `path`. ToolError(failure, "cannot use PATH as ROLE: why")
// when the system cannot make one.
std::wstring FullPath(const std::wstring& path, ExitCode failure, const std::wstring& role);

#endif
