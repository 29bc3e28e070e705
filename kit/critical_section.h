/*
 * CCritSec and CAutoLock: the kit's lock and its scoped holder.
 * A CCritSec is a Win32 critical section (re-entrant on its owning thread).
 */
#ifndef ORVANE_KIT_CRITICAL_SECTION_H
#define ORVANE_KIT_CRITICAL_SECTION_H

#include <windows.h>

class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_CritSec); }
    ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() { EnterCriticalSection(&m_CritSec); }
    void Unlock() { LeaveCriticalSection(&m_CritSec); }

private:
    CRITICAL_SECTION m_CritSec;
};

// Holds a CCritSec for the lifetime of the object; null holds nothing.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock)
    {
        if (m_pLock) m_pLock->Lock();
    }
    ~CAutoLock()
    {
        if (m_pLock) m_pLock->Unlock();
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_pLock;
};

#endif
