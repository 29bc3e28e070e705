/*
 * The module's entry and its two registration exports. DllGetClassObject and
 * DllCanUnloadNow come from the kit, over g_Templates.
 */
#include <windows.h>

#include "kit/dll_entry.h"
#include "kit/registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    return DllEntryPoint(hInstance, dwReason, lpReserved);
}

STDAPI DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}
