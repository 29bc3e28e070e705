/*
 * Self-registration of a module's classes: each g_Templates entry as an
 * in-process COM server under HKEY_CLASSES_ROOT, and each entry with setup
 * data in the system's list of DirectShow filters.
 */
#ifndef ORVANE_KIT_REGISTRATION_H
#define ORVANE_KIT_REGISTRATION_H

#include <windows.h>

// bRegister TRUE: writes every class's COM server keys (8-bit text,
// ThreadingModel "Both", the module's own file as InprocServer32), then
// replaces every filter's record in the filter mapper. Stops at the first
// failure; what was written stays.
// bRegister FALSE: removes every filter from the filter mapper (one it does not
// know counts as removed), and only when that succeeded removes every class's
// CLSID key with all its subkeys (a missing key counts as removed).
// S_OK or the first failure; Win32 errors as HRESULT_FROM_WIN32.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

#endif
