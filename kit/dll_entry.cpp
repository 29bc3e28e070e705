/*
 * DllEntryPoint. Runs under the loader lock: nothing here waits or loads
 * another library. DllInitClasses lives with the class table it walks
 * (class_factory.cpp), which also makes every module that links this entry
 * point link DllGetClassObject and DllCanUnloadNow for its exports.
 */
#include "kit/dll_entry.h"

namespace {

DWORD CurrentPlatform()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) ? info.dwPlatformId : VER_PLATFORM_WIN32_WINDOWS;
}

}  // namespace

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(hInstance);
        g_amPlatform = CurrentPlatform();
        g_hInst = hInstance;
        DllInitClasses(TRUE);
        break;
    case DLL_PROCESS_DETACH:
        DllInitClasses(FALSE);
        break;
    }
    return TRUE;
}
