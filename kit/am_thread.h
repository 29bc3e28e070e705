/*
 * CAMThread: a worker thread that other threads send commands to, one at a
 * time. CallWorker hands the thread a command and waits for its Reply; the
 * thread waits for a command with GetRequest, or asks between two pieces of
 * work whether one is waiting (CheckRequest). A command stays pending from
 * CallWorker until the thread's Reply, so a loop that sees one with
 * CheckRequest can leave and let its caller take it with GetRequest. A
 * derived class supplies ThreadProc.
 *
 * The command is kept under a slim reader/writer lock and signalled with
 * condition variables: CheckRequest, which a streaming loop asks for every
 * sample, takes no kernel object (under Wine an event's wait is a round trip
 * to the wineserver, some 20 us each time).
 *
 * Threads: CallWorker may come from any thread but the worker's own; callers
 * queue on m_AccessLock. GetRequest, CheckRequest and Reply are the worker's.
 */
#ifndef ORVANE_KIT_AM_THREAD_H
#define ORVANE_KIT_AM_THREAD_H

#include <windows.h>

#include "kit/critical_section.h"

class CAMThread {
public:
    CAMThread();
    // Waits for the thread to end (see Close).
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread in ThreadProc; FALSE when it exists already or
    // cannot be started.
    BOOL Create();
    BOOL ThreadExists() const { return m_hThread != nullptr; }
    // Waits for the thread to return from ThreadProc, once it has been told
    // to (a command of the derived class's), and forgets it.
    void Close();

    // Sends dwParam and waits for the thread's Reply, whose value it returns;
    // E_FAIL when there is no thread.
    DWORD CallWorker(DWORD dwParam);

    // The worker's side: waits for a command and returns it, still pending.
    DWORD GetRequest();
    // TRUE with the pending command in *pParam (when given), FALSE at once
    // when none waits. The command stays pending.
    BOOL CheckRequest(DWORD* pParam);
    // Answers the pending command: CallWorker returns dw.
    void Reply(DWORD dw);

protected:
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI InitialThreadProc(void* pThread);

    HANDLE m_hThread;
    CCritSec m_AccessLock;       // one CallWorker at a time
    SRWLOCK m_Lock;              // guards the command below
    CONDITION_VARIABLE m_cvSend;  // a command is pending
    CONDITION_VARIABLE m_cvReply; // the thread replied
    bool m_bPending;
    bool m_bReplied;
    DWORD m_dwParam;
    DWORD m_dwReturnVal;
};

#endif
