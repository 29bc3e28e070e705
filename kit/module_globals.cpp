/*
 * The module-wide globals of dll_entry.h, kept apart from the entry point so
 * that code using only g_hInst (a property page in a test program) links
 * without a class table.
 */
#include "kit/dll_entry.h"

HINSTANCE g_hInst = nullptr;
DWORD g_amPlatform = VER_PLATFORM_WIN32_WINDOWS;
