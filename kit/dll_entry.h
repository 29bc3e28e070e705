/*
 * Module-wide state and the module entry: the instance handle every resource
 * and registration lookup uses, the platform the module runs on, and
 * DllEntryPoint, which the module's DllMain hands its arguments to.
 */
#ifndef ORVANE_KIT_DLL_ENTRY_H
#define ORVANE_KIT_DLL_ENTRY_H

#include <windows.h>

// The module's instance handle, set when the module is attached to a process.
// A program that links the kit without a DllMain may set it itself.
extern HINSTANCE g_hInst;

// dwPlatformId of GetVersionExA at attach time (VER_PLATFORM_WIN32_NT on
// every current system), or VER_PLATFORM_WIN32_WINDOWS when that call fails.
extern DWORD g_amPlatform;

// Process attach: no thread notifications, records the platform and g_hInst,
// then DllInitClasses(TRUE). Process detach: DllInitClasses(FALSE). Always TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

// Calls the m_lpfnInit of every g_Templates entry that has one, in table
// order, with bLoading and the entry's class identifier.
void DllInitClasses(BOOL bLoading);

#endif
