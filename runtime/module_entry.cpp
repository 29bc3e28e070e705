/*
 * The entry point of every DLL we build for Windows (Orvane.ax, the effects,
 * the fixture plug-ins): the C runtime's own entry, which runs the static
 * constructors, DllMain and, at unload, the static destructors; then, once
 * the runtime is done with an unload, it gives back what the statically
 * linked GCC runtime keeps for the life of the process. Hosts load and free
 * our modules over and over (COM unloads idle servers, VJ hosts swap effects
 * all evening), and each load has a runtime of its own:
 *
 *  - libstdc++'s emergency pool for exceptions thrown when memory runs out
 *    (18,944 bytes in 32-bit, 74,752 in 64-bit), taken from the heap by a
 *    static constructor at every load and never freed; __gnu_cxx::__freeres()
 *    is the runtime's hook for releasing it, the one leak checkers call.
 *  - In 32-bit, the semaphore behind the lock of libgcc's DWARF unwinder,
 *    created when the start-up code registers the module's unwind tables.
 *    (64-bit modules unwind through the system's tables and have no such lock.)
 *  - Once the module has thrown an exception: the TLS slot and the semaphore
 *    of libgcc's emulated thread-local storage, which holds the exception
 *    state of each thread. A process has only about a thousand TLS slots.
 *
 * libgcc creates these locks and the slot through its own imports and never
 * lets them go. The modules link a copy of libgcc_eh in which those imports
 * are renamed to the functions below (runtime/CMakeLists.txt), which create
 * them as asked and remember them, so the entry can release them at unload.
 *
 * Nothing is released at process exit (lpReserved set): the process takes it
 * all back, and other threads may have died holding one of the locks.
 */
#include <windows.h>

// The C runtime's DLL entry (mingw-w64), which this entry wraps.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE hDllHandle, DWORD dwReason, LPVOID lpReserved);

namespace __gnu_cxx {
// Weak: a module that links no exception support has no pool, and this
// reference must not pull one in.
void __freeres() __attribute__((weak));
}  // namespace __gnu_cxx

namespace {

// What libgcc created through the renamed imports. Each lock and the slot is
// created at most once per load; the room is for the unwinder's lock, the
// emulated TLS lock and its slot, with spares.
template <class Value, LONG kCapacity>
class CreatedByRuntime {
public:
    void Remember(Value value)
    {
        const LONG lIndex = InterlockedIncrement(&m_lCount) - 1;
        if (lIndex < kCapacity) m_Values[lIndex] = value;
    }
    template <class Release>
    void ReleaseAll(Release release)
    {
        const LONG lCount = m_lCount < kCapacity ? m_lCount : kCapacity;
        for (LONG i = 0; i < lCount; ++i) release(m_Values[i]);
        m_lCount = 0;
    }

private:
    volatile LONG m_lCount = 0;
    Value m_Values[kCapacity] = {};
};

CreatedByRuntime<HANDLE, 4> g_Semaphores;
CreatedByRuntime<DWORD, 2> g_TlsSlots;

HANDLE WINAPI CreateRuntimeSemaphore(LPSECURITY_ATTRIBUTES pAttributes, LONG lInitial, LONG lMaximum,
                                     LPCWSTR pszName)
{
    HANDLE hSemaphore = CreateSemaphoreW(pAttributes, lInitial, lMaximum, pszName);
    if (hSemaphore) g_Semaphores.Remember(hSemaphore);
    return hSemaphore;
}

DWORD WINAPI AllocRuntimeTlsSlot()
{
    const DWORD dwSlot = TlsAlloc();
    if (dwSlot != TLS_OUT_OF_INDEXES) g_TlsSlots.Remember(dwSlot);
    return dwSlot;
}

// After the C runtime's unload: the static destructors have run, the unwind
// tables are deregistered and the runtime's thread-exit hooks have freed this
// thread's emulated TLS, so nothing of the module uses these again.
void ReleaseRuntime()
{
    if (__gnu_cxx::__freeres) __gnu_cxx::__freeres();
    g_TlsSlots.ReleaseAll([](DWORD dwSlot) { TlsFree(dwSlot); });
    g_Semaphores.ReleaseAll([](HANDLE hSemaphore) { CloseHandle(hSemaphore); });
}

}  // namespace

// The import slots the renamed libgcc objects call through, as a dllimport
// call expects them: a pointer to the function under the import's name.
#if defined(__i386__)
#define ORVANE_IMPORT_NAME(name, argumentBytes) "__imp__" #name "@" #argumentBytes
#else
#define ORVANE_IMPORT_NAME(name, argumentBytes) "__imp_" #name
#endif
extern "C" {
extern decltype(&CreateRuntimeSemaphore) const orvane_runtime_semaphore_import __asm__(
    ORVANE_IMPORT_NAME(OrvaneRuntimeCreateSemaphoreW, 16));
decltype(&CreateRuntimeSemaphore) const orvane_runtime_semaphore_import = &CreateRuntimeSemaphore;
extern decltype(&AllocRuntimeTlsSlot) const orvane_runtime_tls_import __asm__(
    ORVANE_IMPORT_NAME(OrvaneRuntimeTlsAlloc, 0));
decltype(&AllocRuntimeTlsSlot) const orvane_runtime_tls_import = &AllocRuntimeTlsSlot;
}

extern "C" BOOL WINAPI OrvaneModuleEntry(HANDLE hDllHandle, DWORD dwReason, LPVOID lpReserved)
{
    const BOOL bResult = DllMainCRTStartup(hDllHandle, dwReason, lpReserved);
    // A failed attach is followed by a detach call, which releases.
    if (dwReason == DLL_PROCESS_DETACH && lpReserved == nullptr) ReleaseRuntime();
    return bResult;
}
