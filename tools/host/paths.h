/*
 * Paths as orvane handles them: made absolute against the current folder (as
 * the filter loads them and as files are opened), the program's own folder,
 * the ANSI form the filter's PluginPath takes, and, under Wine, the Unix
 * form a Linux program (ffmpeg) needs. Messages name a path as the user gave
 * it; these full forms are for opening files.
 */
#ifndef ORVANE_TOOLS_HOST_PATHS_H
#define ORVANE_TOOLS_HOST_PATHS_H

#include "tools/host/tool_error.h"
#include "tools/host/utf8.h"

#include <string>
#include <vector>

// The full path of `path`. ToolError(failure, "cannot use PATH as ROLE: why")
// when the system cannot make one.
std::wstring FullPath(const std::wstring& path, ExitCode failure, const std::wstring& role);

// The full path of INPUT as given; ToolError(InputUnreadable) unless it is a
// file we may read. A named pipe or a device is no such file: INPUT is read
// more than once and out of order (the headers, then the frames; the
// platform's splitters seek), and under Wine a FIFO has no attributes to show.
std::wstring ReadableInput(const std::wstring& input);

// orvane.exe's own full path, and the folder holding it, with a trailing backslash.
std::wstring ProgramPath();
std::wstring ProgramFolder();

// The part of a path after its last separator.
std::wstring FileNamePart(const std::wstring& path);

// The path's extension in lower case with its dot (".mp4"), or "" when the
// file name has none.
std::wstring LowerExtension(const std::wstring& path);

// Whether the path names an existing file (not a folder).
bool IsFile(const std::wstring& path);

// `text` in the ANSI code page; false when a character has no ANSI form.
bool ToAnsi(const std::wstring& text, std::string* ansi);
// ANSI text (a path the filter holds) as wide text.
std::wstring FromAnsi(const std::string& ansi);

// Under Wine, the Unix path of a Windows path (Z:\tmp\a.avi -> /tmp/a.avi)
// and back; false elsewhere or when Wine cannot map it.
bool RunningUnderWine();
bool UnixPath(const std::wstring& windows_path, std::string* unix_path);
bool WindowsPathOfUnix(const std::string& unix_path, std::wstring* windows_path);

// The value of an environment variable; empty when unset.
std::wstring EnvironmentValue(const wchar_t* name);

#endif
