/*
 * StressWatchdog: ends a stress run that has stalled. Every thread of the run
 * marks each call it makes into the system (Begin ... End on its own slot);
 * a thread of the watchdog's own looks at the slots, and when one call has
 * not come back for stallMs it prints which thread was in which call, the
 * figures so far, and ends the process with exit code 3. A stalled call
 * cannot be returned from, so nothing short of that ends the run.
 *
 * The limit is a guard far above any real call, never a measurement.
 */
#ifndef ORVANE_TESTS_STRESS_STRESS_WATCHDOG_H
#define ORVANE_TESTS_STRESS_STRESS_WATCHDOG_H

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace orvane_stress {

class StressWatchdog {
public:
    static constexpr int kMaxSlots = 8;
    static constexpr int kStallExitCode = 3;

    // `figures` describes the run so far, for the stall report.
    StressWatchdog(DWORD stallMs, std::function<std::string()> figures);
    ~StressWatchdog();
    StressWatchdog(const StressWatchdog&) = delete;
    StressWatchdog& operator=(const StressWatchdog&) = delete;

    // A slot for one thread, named in reports; -1 when all are taken.
    int AddSlot(const char* thread);
    // The thread of `slot` enters `call` (a literal) / has come back.
    void Begin(int slot, const char* call);
    void End(int slot);

    // Marks one call for the scope.
    class Call {
    public:
        Call(StressWatchdog& watchdog, int slot, const char* call) : m_watchdog(watchdog), m_slot(slot)
        {
            m_watchdog.Begin(m_slot, call);
        }
        ~Call() { m_watchdog.End(m_slot); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        StressWatchdog& m_watchdog;
        const int m_slot;
    };

private:
    struct Slot {
        std::atomic<const char*> thread{nullptr};
        std::atomic<const char*> call{nullptr};
        std::atomic<ULONGLONG> since{0};
    };
    static DWORD WINAPI ThreadMain(void* self);
    void Watch();

    const DWORD m_stallMs;
    const std::function<std::string()> m_figures;
    Slot m_slots[kMaxSlots];
    std::atomic<int> m_slotCount{0};
    HANDLE m_hStop;
    HANDLE m_hThread;
};

}  // namespace orvane_stress

#endif
