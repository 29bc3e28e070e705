/*
 * CSource and CSourceStream: a push source, a filter whose output pins each
 * deliver samples from a streaming thread of their own.
 *
 * CSource is the filter: it holds its CSourceStream pins (each pin adds
 * itself when it is constructed and the filter deletes its pins when it is
 * destroyed) and the state lock they share. A derived filter creates its
 * pins in its constructor or creation function.
 *
 * CSourceStream is one output pin with its thread. Hooks:
 *   required  FillBuffer: fill one sample (S_OK: deliver it; S_FALSE: the
 *             stream has ended; a failure: the stream is aborted)
 *   required  GetMediaType (the one type, or the indexed list) and
 *             DecideBufferSize (CBaseOutputPin's)
 *   optional  CheckMediaType (the default takes the one type exactly),
 *             OnThreadCreate / OnThreadDestroy (the thread's start and end),
 *             OnThreadStartPlay (each time the thread starts to stream),
 *             DoBufferProcessingLoop (the loop below)
 *
 * The thread starts when the filter leaves Stopped (Active) and is told to
 * stream at once: a source delivers while paused, so the graph's renderers
 * can complete their pause. Each pass of DoBufferProcessingLoop asks for a
 * buffer, has FillBuffer fill it and delivers it, until a command arrives:
 *   - FillBuffer S_FALSE: end of stream downstream, then wait for a command;
 *   - FillBuffer failure: EC_ERRORABORT with it and no end of stream (a
 *     stream cut short is no end: a renderer must not call it complete);
 *   - Deliver not S_OK (downstream flushing, stopped, wanting no more, or
 *     failing): the loop ends quietly; a pin that must tell the graph more
 *     overrides Deliver;
 *   - no buffer (the allocator was decommitted: the filter is stopping):
 *     wait for the command that follows.
 * Inactive decommits the allocator (which frees a thread waiting for a
 * buffer), then tells the thread to stop and to exit, and waits for it.
 *
 * A pin that seeks while streaming does as the base classes' sources do:
 * DeliverBeginFlush, Stop() (the thread leaves the loop), the new position,
 * DeliverEndFlush, then Pause() or Run() (the thread streams again, through
 * OnThreadStartPlay).
 *
 * Threads and locks: state changes, connections and the commands come under
 * the filter's state lock (pStateLock, the pins' lock too); the streaming
 * thread takes none of it while it fills and delivers, so a stop never
 * waits on a thread that waits for the lock. Nor may anything a filter
 * downstream calls back on that thread: renderers ask the pin's
 * IMediaSeeking for the stop position when the stream ends (Wine's do), and
 * a quality message may come with any sample; a pin guards what those answer
 * with a lock of its own.
 */
#ifndef ORVANE_KIT_SOURCE_H
#define ORVANE_KIT_SOURCE_H

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "kit/am_thread.h"
#include "kit/base_filter.h"
#include "kit/base_output_pin.h"
#include "kit/critical_section.h"
#include "kit/media_type.h"

class CSourceStream;

class CSource : public CBaseFilter {
    friend class CSourceStream;

public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    // Deletes the pins.
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // The lock that guards the filter's and the pins' state.
    CCritSec* pStateLock() { return &m_cStateLock; }

    // The position of one of our pins, or -1.
    int FindPinNumber(IPin* iPin);

protected:
    // Called by a pin's constructor and destructor. E_OUTOFMEMORY leaves the
    // pin its creator's to delete.
    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);

    CCritSec m_cStateLock;

private:
    std::vector<CSourceStream*> m_paStreams;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    // Adds the pin to pms; phr gets E_OUTOFMEMORY when that fails.
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    // Removes the pin from its filter. A thread still streaming is stopped
    // first (a derived pin should have stopped it: its FillBuffer is gone by now).
    ~CSourceStream() override;

    // Required: fill one sample, setting its length, times and flags.
    virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;

    // The type at a position: by default only position 0, GetMediaType(pmt).
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // The pin's one type, for pins that have only one; E_UNEXPECTED by default.
    virtual HRESULT GetMediaType(CMediaType* pMediaType);
    // By default exactly the type of GetMediaType(CMediaType*).
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;

    // Commits the allocator, starts the thread and sets it streaming.
    HRESULT Active() override;
    // Decommits the allocator, stops the thread and waits for it.
    HRESULT Inactive() override;

    // The commands of the thread.
    enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
    using CBaseOutputPin::Run;

protected:
    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* pCom);

    // Optional hooks, see above; each returns S_OK by default.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    // The thread: takes CMD_INIT, then streams on CMD_PAUSE and CMD_RUN until
    // CMD_STOP, and ends on CMD_EXIT.
    DWORD ThreadProc() override;
    // Fills and delivers samples until a command comes; S_FALSE once CMD_STOP came.
    virtual HRESULT DoBufferProcessingLoop();

    // Whether the filter has begun to stop this pin: set by Inactive before
    // it decommits the allocator, so a failure the thread meets after it is
    // the stop's, not the stream's.
    bool Stopping() const { return InterlockedCompareExchange(&m_bStopping, 0, 0) != 0; }

    CSource* m_pFilter;  // the filter we belong to (it owns us)

private:
    mutable volatile LONG m_bStopping;
};

#endif
