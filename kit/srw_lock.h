/*
 * CSrwExclusiveLock: holds a slim reader/writer lock exclusively for its
 * lifetime. For state shared with a thread that waits on a condition
 * variable (SleepConditionVariableSRW), where no kernel object may be
 * touched per sample; CCritSec and CAutoLock serve everything else.
 */
#ifndef ORVANE_KIT_SRW_LOCK_H
#define ORVANE_KIT_SRW_LOCK_H

#include <windows.h>

class CSrwExclusiveLock {
public:
    explicit CSrwExclusiveLock(SRWLOCK* lock) : m_pLock(lock) { AcquireSRWLockExclusive(m_pLock); }
    ~CSrwExclusiveLock() { ReleaseSRWLockExclusive(m_pLock); }
    CSrwExclusiveLock(const CSrwExclusiveLock&) = delete;
    CSrwExclusiveLock& operator=(const CSrwExclusiveLock&) = delete;

private:
    SRWLOCK* const m_pLock;
};

#endif
