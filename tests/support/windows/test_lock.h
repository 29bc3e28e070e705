// TestLock: a Win32 critical section with lock()/unlock(), so std::lock_guard
// and std::unique_lock work with it; TestCondition: a Win32 condition variable
// that waits under a TestLock. The Windows trees use the runtime's Win32 thread
// model, which has no std::mutex or std::condition_variable.
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_TEST_LOCK_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_TEST_LOCK_H

#include <windows.h>

namespace orvane_test {

class TestLock {
public:
    TestLock() { InitializeCriticalSection(&m_section); }
    ~TestLock() { DeleteCriticalSection(&m_section); }
    TestLock(const TestLock&) = delete;
    TestLock& operator=(const TestLock&) = delete;

    void lock() { EnterCriticalSection(&m_section); }
    void unlock() { LeaveCriticalSection(&m_section); }

private:
    friend class TestCondition;
    CRITICAL_SECTION m_section;
};

class TestCondition {
public:
    TestCondition() { InitializeConditionVariable(&m_condition); }
    TestCondition(const TestCondition&) = delete;
    TestCondition& operator=(const TestCondition&) = delete;

    // With `lock` held: waits until ready() or timeoutMs pass; ready()'s answer.
    template <class Ready>
    bool Wait(TestLock& lock, DWORD timeoutMs, Ready ready)
    {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (!ready()) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) return false;
            SleepConditionVariableCS(&m_condition, &lock.m_section, static_cast<DWORD>(deadline - now));
        }
        return true;
    }
    void NotifyAll() { WakeAllConditionVariable(&m_condition); }

private:
    CONDITION_VARIABLE m_condition;
};

}  // namespace orvane_test

#endif
