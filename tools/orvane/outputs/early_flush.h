/*
 * EarlyFlush: has the system write a file to the disk while it is still
 * being written, a stretch at a time, on a thread of its own, so the flush
 * that makes the finished file safe (FlushFileBuffers) waits only for the
 * last stretch instead of for the whole file after everything else. The
 * writer says how far it has written; a flush that fails is kept, so the
 * writer can report it (a write the system only reports as failed when it
 * reaches the disk, as a network share may, is a failed write).
 *
 * Threads: Written and Failure on the writer's thread, Stop on the thread
 * that finishes the file; the flush runs on its own thread and takes no lock
 * but the one guarding the counts.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUTS_EARLY_FLUSH_H
#define ORVANE_TOOLS_ORVANE_OUTPUTS_EARLY_FLUSH_H

#include <windows.h>

#include <cstdint>

class EarlyFlush {
public:
    // file must stay open until Stop has returned. Without a thread (none
    // can be made) nothing is flushed early, and Finish's flush does it all.
    explicit EarlyFlush(HANDLE file, uint64_t stretch = uint64_t{128} << 20);
    EarlyFlush(const EarlyFlush&) = delete;
    EarlyFlush& operator=(const EarlyFlush&) = delete;
    ~EarlyFlush() { Stop(); }

    // The file's bytes written so far: a flush starts each time another
    // stretch has been written since the last one began.
    void Written(uint64_t bytes);
    // The first failed flush (S_OK for none); safe on any thread.
    HRESULT Failure();
    // Waits for a flush in progress and ends the thread; Failure then holds.
    void Stop();

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();

    const HANDLE m_file;
    const uint64_t m_stretch;
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_wake = CONDITION_VARIABLE_INIT;
    uint64_t m_written = 0;  // as the writer last said
    uint64_t m_flushed = 0;  // what the last flush began with
    bool m_stop = false;
    HRESULT m_failure = S_OK;
    HANDLE m_thread = nullptr;
};

#endif
