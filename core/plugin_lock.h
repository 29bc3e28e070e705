/*
 * The plug-in lock: one lock per binding that serialises every call into the
 * plug-in with loading and unloading it. Not recursive: the binding takes it
 * once per public operation and calls its own unlocked helpers inside.
 *
 * It hands over in the order the threads asked (a ticket lock): a thread
 * that replaces the plug-in in a loop holds the lock for most of each turn,
 * and with a lock that lets the releasing thread take it straight back (a
 * Win32 critical section does) the streaming thread's frame call would wait
 * behind any number of replacements. Over a critical section and a condition
 * variable on Windows, a std::mutex and std::condition_variable elsewhere.
 */
#ifndef ORVANE_CORE_PLUGIN_LOCK_H
#define ORVANE_CORE_PLUGIN_LOCK_H

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace orvane {

class PluginLock {
public:
    PluginLock() { InitPlatform(); }
    ~PluginLock() { DestroyPlatform(); }
    PluginLock(const PluginLock&) = delete;
    PluginLock& operator=(const PluginLock&) = delete;

    void Lock()
    {
        EnterInner();
        const uint32_t ticket = m_nextTicket++;
        while (ticket != m_nowServing) WaitInner();
        LeaveInner();
    }

    void Unlock()
    {
        EnterInner();
        ++m_nowServing;
        const bool waiting = m_nextTicket != m_nowServing;
        LeaveInner();
        if (waiting) WakeAll();
    }

    // Threads waiting for the lock now, the holder not counted: lets a test
    // see a thread queued before it checks the hand-over.
    uint32_t Waiters()
    {
        EnterInner();
        const uint32_t queued = m_nextTicket - m_nowServing;
        LeaveInner();
        return queued > 0 ? queued - 1 : 0;
    }

private:
#if defined(_WIN32)
    void InitPlatform()
    {
        InitializeCriticalSection(&m_section);
        InitializeConditionVariable(&m_turn);
    }
    void DestroyPlatform() { DeleteCriticalSection(&m_section); }
    void EnterInner() { EnterCriticalSection(&m_section); }
    void LeaveInner() { LeaveCriticalSection(&m_section); }
    void WaitInner() { SleepConditionVariableCS(&m_turn, &m_section, INFINITE); }
    void WakeAll() { WakeAllConditionVariable(&m_turn); }

    CRITICAL_SECTION m_section;
    CONDITION_VARIABLE m_turn;
#else
    void InitPlatform() {}
    void DestroyPlatform() {}
    void EnterInner() { m_mutex.lock(); }
    void LeaveInner() { m_mutex.unlock(); }
    void WaitInner()
    {
        std::unique_lock<std::mutex> held(m_mutex, std::adopt_lock);
        m_turn.wait(held);
        held.release();
    }
    void WakeAll() { m_turn.notify_all(); }

    std::mutex m_mutex;
    std::condition_variable m_turn;
#endif
    // Guarded by the inner lock: the next ticket to hand out, and the ticket
    // whose holder may go. Unsigned, so they wrap together.
    uint32_t m_nextTicket = 0;
    uint32_t m_nowServing = 0;
};

// Holds the lock for the lifetime of the guard.
class PluginLockGuard {
public:
    explicit PluginLockGuard(PluginLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~PluginLockGuard() { m_lock.Unlock(); }
    PluginLockGuard(const PluginLockGuard&) = delete;
    PluginLockGuard& operator=(const PluginLockGuard&) = delete;

private:
    PluginLock& m_lock;
};

}  // namespace orvane

#endif
