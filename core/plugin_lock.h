/*
 * The plug-in lock: one lock per binding that serialises every call into the
 * plug-in with loading and unloading it. A Win32 critical section on Windows,
 * a std::mutex elsewhere. Not recursive: the binding takes it once per public
 * operation and calls its own unlocked helpers inside.
 */
#ifndef ORVANE_CORE_PLUGIN_LOCK_H
#define ORVANE_CORE_PLUGIN_LOCK_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace orvane {

class PluginLock {
public:
#if defined(_WIN32)
    PluginLock() { InitializeCriticalSection(&m_section); }
    ~PluginLock() { DeleteCriticalSection(&m_section); }
    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }
#else
    PluginLock() = default;
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
#endif
    PluginLock(const PluginLock&) = delete;
    PluginLock& operator=(const PluginLock&) = delete;

private:
#if defined(_WIN32)
    CRITICAL_SECTION m_section;
#else
    std::mutex m_mutex;
#endif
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
