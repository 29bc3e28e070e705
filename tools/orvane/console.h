/*
 * Text output of orvane. A console gets wide text (WriteConsoleW), anything
 * else (a pipe, a file) UTF-8 with CRLF line ends, written at once with no
 * buffering so nothing is lost if the program dies.
 */
#ifndef ORVANE_TOOLS_ORVANE_CONSOLE_H
#define ORVANE_TOOLS_ORVANE_CONSOLE_H

#include <string>

enum class OutputStream { Out, Err };

// Whether the stream is an interactive console, where a line may be
// rewritten in place with '\r'.
bool IsConsole(OutputStream stream);

// Writes text; '\n' ends a line.
void Write(OutputStream stream, const std::wstring& text);

#endif
