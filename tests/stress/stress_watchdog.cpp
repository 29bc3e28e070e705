// StressWatchdog: a thread that ends the process when a marked call stalls.
#include "stress_watchdog.h"

#include <cstdio>

namespace orvane_stress {

// The new thread reads the other members at once, so m_hThread must stay the last one declared in
// the class.
StressWatchdog::StressWatchdog(DWORD stallMs, std::function<std::string()> figures)
    : m_stallMs(stallMs),
      m_figures(std::move(figures)),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hThread(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr))
{
}

StressWatchdog::~StressWatchdog()
{
    SetEvent(m_hStop);
    if (m_hThread) {
        // The thread may be in the middle of a look, so its handle, the event and the slots must
        // outlive it.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    CloseHandle(m_hStop);
}

int StressWatchdog::AddSlot(const char* thread)
{
    // The count keeps rising after the slots run out, so Watch() caps it before indexing. Begin()
    // and End() ignore the -1.
    const int slot = m_slotCount.fetch_add(1);
    if (slot >= kMaxSlots) return -1;
    m_slots[slot].thread = thread;
    return slot;
}

void StressWatchdog::Begin(int slot, const char* call)
{
    if (slot < 0 || slot >= kMaxSlots) return;
    // The name goes in before the time: a nonzero since marks the slot busy, and the report would
    // otherwise show the previous call.
    m_slots[slot].call = call;
    m_slots[slot].since = GetTickCount64();
}

void StressWatchdog::End(int slot)
{
    if (slot < 0 || slot >= kMaxSlots) return;
    // Only the time is cleared; call stays for the "last call" of an idle thread.
    m_slots[slot].since = 0;
}

DWORD WINAPI StressWatchdog::ThreadMain(void* self)
{
    static_cast<StressWatchdog*>(self)->Watch();
    return 0;
}

void StressWatchdog::Watch()
{
    // A limit of 6000 gives a look every 600 ms; a limit of 5 would give 0 and a busy loop, hence
    // the floor of 1.
    const DWORD lookEveryMs = m_stallMs / 10 > 0 ? m_stallMs / 10 : 1;
    while (WaitForSingleObject(m_hStop, lookEveryMs) == WAIT_TIMEOUT) {
        const ULONGLONG now = GetTickCount64();
        const int slots = m_slotCount.load() < kMaxSlots ? m_slotCount.load() : kMaxSlots;
        bool stalled = false;
        for (int i = 0; i < slots; ++i) {
            const ULONGLONG since = m_slots[i].since;
            if (since != 0 && now - since > m_stallMs) stalled = true;
        }
        if (!stalled) continue;

        std::printf("STALL: a call has not come back for %lu ms\n", static_cast<unsigned long>(m_stallMs));
        for (int i = 0; i < slots; ++i) {
            const ULONGLONG since = m_slots[i].since;
            const char* thread = m_slots[i].thread;
            const char* call = m_slots[i].call;
            if (since != 0) {
                std::printf("  %s: in %s for %llu ms\n", thread ? thread : "?", call ? call : "?", now - since);
            } else {
                std::printf("  %s: idle (last call %s)\n", thread ? thread : "?", call ? call : "none");
            }
        }
        std::printf("%s\n", m_figures().c_str());
        // TerminateProcess does not flush C streams, so without this the report could be lost.
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), kStallExitCode);
    }
}

}  // namespace orvane_stress
