// CAMThread: a worker thread taking commands, without kernel objects per question.
#include "kit/am_thread.h"

#include "kit/srw_lock.h"

CAMThread::CAMThread()
    : m_hThread(nullptr),
      m_Lock(SRWLOCK_INIT),
      m_cvSend(CONDITION_VARIABLE_INIT),
      m_cvReply(CONDITION_VARIABLE_INIT),
      m_bPending(false),
      m_bReplied(false),
      m_dwParam(0),
      m_dwReturnVal(0)
{
}

CAMThread::~CAMThread()
{
    // The derived part is already destroyed here, so a derived class whose ThreadProc uses its own
    // members must end the thread and call Close in its own destructor.
    Close();
}

BOOL CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    if (m_hThread) return FALSE;
    m_hThread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, nullptr);
    return m_hThread != nullptr;
}

DWORD WINAPI CAMThread::InitialThreadProc(void* pThread)
{
    return static_cast<CAMThread*>(pThread)->ThreadProc();
}

void CAMThread::Close()
{
    HANDLE thread = m_hThread;
    if (!thread) return;
    // Sends no command itself: a thread still waiting in GetRequest would keep this waiting
    // forever.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    m_hThread = nullptr;
}

DWORD CAMThread::CallWorker(DWORD dwParam)
{
    // Held until the reply is read, so a second caller cannot overwrite the command or take this
    // answer.
    CAutoLock lock(&m_AccessLock);
    if (!m_hThread) return static_cast<DWORD>(E_FAIL);
    {
        CSrwExclusiveLock command(&m_Lock);
        m_dwParam = dwParam;
        m_bPending = true;
        // Clears the previous command's reply, which would otherwise end the wait below at once.
        m_bReplied = false;
    }
    WakeAllConditionVariable(&m_cvSend);
    // A reply that came before this lock is not lost: the loop tests m_bReplied before it sleeps,
    // and again after a spurious wake.
    CSrwExclusiveLock command(&m_Lock);
    while (!m_bReplied) SleepConditionVariableSRW(&m_cvReply, &m_Lock, INFINITE, 0);
    return m_dwReturnVal;
}

DWORD CAMThread::GetRequest()
{
    CSrwExclusiveLock command(&m_Lock);
    while (!m_bPending) SleepConditionVariableSRW(&m_cvSend, &m_Lock, INFINITE, 0);
    // Until Reply clears m_bPending, another GetRequest returns this same command at once.
    return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam)
{
    CSrwExclusiveLock command(&m_Lock);
    if (!m_bPending) return FALSE;
    if (pParam) *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw)
{
    {
        CSrwExclusiveLock command(&m_Lock);
        m_dwReturnVal = dw;
        m_bPending = false;
        m_bReplied = true;
    }
    WakeAllConditionVariable(&m_cvReply);
}
