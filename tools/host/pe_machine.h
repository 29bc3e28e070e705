/*
 * Which Windows machine a DLL is built for, read from its PE header: a
 * plug-in loads only into a program of its own machine type.
 */
#ifndef ORVANE_TOOLS_HOST_PE_MACHINE_H
#define ORVANE_TOOLS_HOST_PE_MACHINE_H

#include <string>

// The bitness of a Windows DLL from its PE header: 32, 64, or 0 when the
// file is no PE file of either (an ARM64 machine type gives 0 too).
int PeBits(const std::wstring& path);

// The bitness of this program: 32 or 64.
constexpr int OwnBits() { return sizeof(void*) == 8 ? 64 : 32; }

#endif
