/*
 * Flushing a file while it is written, see early_flush.h.
 */
#include "tools/orvane/outputs/early_flush.h"

#include "kit/srw_lock.h"

// Flushes a growing file from a worker thread whenever at least m_stretch new bytes have been
// reported. The writer passes its running total to Written and polls Failure; Stop joins the
// worker. The counters, the stop flag and the failure are shared under m_lock.
EarlyFlush::EarlyFlush(HANDLE file, uint64_t stretch) : m_file(file), m_stretch(stretch)
{
    m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
}

void EarlyFlush::Written(uint64_t bytes)
{
    bool wake;
    {
        CSrwExclusiveLock hold(&m_lock);
        m_written = bytes;
        wake = m_written - m_flushed >= m_stretch;
    }
    if (wake) WakeConditionVariable(&m_wake);
}

HRESULT EarlyFlush::Failure()
{
    CSrwExclusiveLock hold(&m_lock);
    return m_failure;
}

void EarlyFlush::Stop()
{
    if (!m_thread) return;
    {
        CSrwExclusiveLock hold(&m_lock);
        m_stop = true;
    }
    WakeConditionVariable(&m_wake);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

DWORD WINAPI EarlyFlush::ThreadMain(void* self)
{
    static_cast<EarlyFlush*>(self)->Run();
    return 0;
}

void EarlyFlush::Run()
{
    for (;;) {
        {
            CSrwExclusiveLock hold(&m_lock);
            while (!m_stop && m_written - m_flushed < m_stretch) SleepConditionVariableSRW(&m_wake, &m_lock, INFINITE, 0);
            // Stopping wins over a due stretch, so the unflushed tail is left to the caller. A
            // failure ends the thread, so the first error stays.
            if (m_stop || FAILED(m_failure)) return;
            // Recorded before flushing, so bytes arriving meanwhile count towards the next
            // stretch.
            m_flushed = m_written;
        }
        // Outside the lock: the writer goes on meanwhile.
        if (!FlushFileBuffers(m_file)) {
            const HRESULT failure = HRESULT_FROM_WIN32(GetLastError());
            CSrwExclusiveLock hold(&m_lock);
            m_failure = failure;
        }
    }
}
