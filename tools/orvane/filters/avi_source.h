/*
 * CAviSource: the tool's own source filter for uncompressed 24-bit RGB AVI
 * files, built on the kit's CSource. Its one output pin (a CSourceStream)
 * offers the file's own format (top-down files stay top-down) and, once the
 * filter leaves Stopped, its streaming thread reads each frame chunk
 * straight into a sample of its own allocator and delivers it: time stamps
 * from the stream's rate, media times the frame numbers, every frame a sync
 * point, the first a discontinuity; then end of stream. OpenDML files (RIFF
 * 'AVIX' after 1 GiB) are read to their last frame. A file cut short ends
 * its stream after its last whole frame; a frame chunk of another size than
 * the format's stops the stream with EC_ERRORABORT and says so
 * (StreamFailure). A renderer that wants no more ends the stream; one that
 * fails a sample outside a stop is reported to the graph (EC_ERRORABORT),
 * which would otherwise wait for ever.
 *
 * Why: the platform's path for these files (its AVI splitter and a video
 * converter on GStreamer) costs a 1080p frame about 8 ms of conversion, a
 * fresh buffer and three more threads; this path costs one read. Any other
 * input goes through the platform's splitters and decoders.
 *
 * The pin answers IMediaSeeking for the duration and the position; it does
 * not seek (the tool runs every file from its start).
 *
 * Threads: the graph's thread creates, connects and changes the state (under
 * the filter lock); the streaming thread reads and delivers, taking no lock
 * of the filter. Stop decommits the allocator (which frees a thread waiting
 * for a buffer) and waits for the thread to end (CSourceStream).
 */
#ifndef ORVANE_TOOLS_ORVANE_FILTERS_AVI_SOURCE_H
#define ORVANE_TOOLS_ORVANE_FILTERS_AVI_SOURCE_H

#include "tools/orvane/filters/avi_reader.h"
#include "tools/orvane/filters/own_filters.h"

#include "kit/streams.h"

#include <wrl/client.h>

#include <memory>
#include <optional>
#include <string>

// INPUT as the reader's bytes: a file handle read at offsets. One thread at a
// time (the headers are read before streaming starts, the frames by the
// streaming thread).
class FileBytes : public ByteSource {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() override;

    // Opens path for reading (others may read, write or delete it meanwhile);
    // false with GetLastError() set otherwise.
    bool Open(const std::wstring& path);
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* bytes, uint32_t size) override;

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    uint64_t m_size = 0;
    uint64_t m_pointer = 0;  // the file pointer
};

class CAviSource;

class CAviSourcePin : public CSourceStream, public CMediaTimeSeeking {
public:
    CAviSourcePin(CAviSource* pSource, HRESULT* phr);

    DECLARE_IUNKNOWN
    // Adds IMediaSeeking.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Only the file's own format.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // Buffers of one frame each, as many as asked (at least one).
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // Our own allocator first (no kernel object per sample), the downstream one otherwise.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
    // Reads the next frame chunk into the sample: S_FALSE after the last.
    HRESULT FillBuffer(IMediaSample* pSample) override;
    // Ends the stream when downstream wants no more, tells the graph when it fails.
    HRESULT Deliver(IMediaSample* pSample) override;

    // IMediaSeeking, beyond the kit's media time and normal rate: the
    // duration and positions, no seeking.
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    // Also TIME_FORMAT_NONE, which asks for no other format than media time.
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    // E_NOTIMPL when the file names no frame count or no rate.
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    // The start time of the next frame to go out.
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    // S_OK when neither position changes (AM_SEEKING_NoPositioning), E_NOTIMPL otherwise.
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    // Another rate is E_NOTIMPL: this source has no way to play at one.
    STDMETHODIMP SetRate(double dRate) override;

protected:
    // Each run streams from the first frame: a new segment, a new walk.
    HRESULT OnThreadStartPlay() override;

private:
    friend class CAviSource;
    // The start of frame n, in 100 ns units; 0 for every frame when the file names no rate.
    REFERENCE_TIME FrameTime(uint64_t n) const;
    bool HaveDuration() const;

    CAviSource* const m_pSource;
    std::optional<AviFrameWalker> m_Frames;  // the streaming thread's walk
    volatile LONGLONG m_NextFrame = 0;  // read by GetCurrentPosition on other threads
};

class CAviSource : public CSource {
    friend class CAviSourcePin;

public:
    // The source for path when it is an uncompressed 24-bit RGB AVI file;
    // null otherwise, with the reason and (when asked for) the verdict: a
    // file that cannot be opened is left to the platform too.
    static Microsoft::WRL::ComPtr<CAviSource> Open(const std::wstring& path, std::string* reason,
                                                   AviVerdict* verdict = nullptr);

    const AviVideo& Video() const { return m_Video; }
    // Frames handed downstream since the stream started; safe on any thread.
    uint64_t FramesDelivered() const;

    // What stopped the stream early (a read that failed, a chunk that is no
    // whole frame) and the system error with it; empty and 0 when nothing did.
    // Read after the graph has stopped.
    const std::wstring& StreamFailure() const { return m_StreamFailure; }
    DWORD StreamError() const { return m_dwStreamError; }

private:
    CAviSource();
    ~CAviSource() override;

    FileBytes m_File;
    AviVideo m_Video;
    CAviSourcePin* m_pPin = nullptr;  // owned by CSource
    // Written by the streaming thread before it ends.
    std::wstring m_StreamFailure;
    DWORD m_dwStreamError = 0;
};

#endif
