/*
 * How processed frames leave the graph.
 *
 * FrameSink: the frame renderer's callback (ISampleGrabberCB::SampleCB, the
 * platform's callback interface for it) that hands each processed frame, straight from the sample's buffer, to a
 * FrameOutput: an AVI file (avi_writer.h), or the raw stream below on
 * standard output or to ffmpeg (encoder.h).
 *
 * RawFrameStream: frames as raw BGR24, the form `apply ... -` writes and
 * ffmpeg reads (-f rawvideo -pix_fmt bgr24): top-down, rows of 3 x width
 * bytes with no padding, one frame after another, nothing else. Frames that
 * arrive bottom-up or padded are rearranged into one buffer made once.
 *
 * Threads: SampleCB and WriteFrame run on the graph's streaming thread. The
 * first failure (a frame of the wrong size, a write error) is recorded and
 * every later frame ignored; the main thread sees it through Failed() while
 * the graph runs and reads the details once the graph has stopped.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUTS_FRAME_SINK_H
#define ORVANE_TOOLS_ORVANE_OUTPUTS_FRAME_SINK_H

#include "tools/host/tool_error.h"

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// Where frames go. WriteFrame gets one frame of the connected format, as
// the sample holds it; a failure is an HRESULT the sink puts into words.
class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    virtual HRESULT WriteFrame(const BYTE* frame, LONG length) = 0;
    // "OUTPUT out.avi", "standard output", "ffmpeg": for messages.
    virtual std::wstring Name() const = 0;
    // A failure of WriteFrame in words.
    virtual std::wstring Explain(HRESULT hr) const { return DescribeResult(hr); }
};

class FrameSink : public ISampleGrabberCB {
public:
    // A new sink writing frames of `frame_bytes` bytes to `output`, which
    // must outlive the graph's streaming.
    static Microsoft::WRL::ComPtr<FrameSink> Create(FrameOutput* output, LONG frame_bytes);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SampleCB(double sample_time, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sample_time, BYTE* buffer, long length) override;

    // Each frame's time is held against the first one's plus a whole number
    // of `frame_duration` (100 ns units; 0: not at all). Before the graph runs.
    void WatchRate(REFERENCE_TIME frame_duration) { m_tFrameDuration = frame_duration; }
    // Whether a frame came more than half a frame away from its place at the
    // watched rate: INPUT's rate is not constant. Once the graph has stopped.
    bool VariableRate() const { return m_bVariableRate; }

    // Frames written so far; safe on any thread.
    LONG Frames() const;
    // Whether a frame could not be written; safe on any thread.
    bool Failed() const;
    // What went wrong; read only after the graph has stopped.
    ExitCode FailureCode() const { return m_FailureCode; }
    const std::wstring& FailureMessage() const { return m_szFailureMessage; }
    HRESULT FailureResult() const { return m_hrFailure; }

private:
    FrameSink(FrameOutput* output, LONG frame_bytes) : m_output(output), m_cbFrame(frame_bytes) {}
    virtual ~FrameSink() = default;

    void Fail(ExitCode code, std::wstring message, HRESULT hr);

    volatile LONG m_references = 1;
    FrameOutput* const m_output;
    const LONG m_cbFrame;
    volatile LONG m_frames = 0;
    volatile LONG m_failed = 0;
    REFERENCE_TIME m_tFrameDuration = 0;
    REFERENCE_TIME m_tFirst = 0;
    bool m_bVariableRate = false;
    ExitCode m_FailureCode = ExitCode::Success;
    std::wstring m_szFailureMessage;
    HRESULT m_hrFailure = S_OK;
};

class RawFrameStream : public FrameOutput {
public:
    // Frames as the graph delivers them: `format` (24 bits, biHeight's sign
    // gives the row order, rows padded to 4 bytes).
    explicit RawFrameStream(const BITMAPINFOHEADER& format);

    HRESULT WriteFrame(const BYTE* frame, LONG length) override;

    // Bytes of one raw frame: 3 x width x height.
    DWORD RawFrameBytes() const { return static_cast<DWORD>(m_raw.size()); }

protected:
    // Writes all `size` bytes, or fails.
    virtual HRESULT WriteBytes(const void* bytes, DWORD size) = 0;

private:
    const DWORD m_cbRow;
    const DWORD m_stride;
    const DWORD m_rows;
    const bool m_bBottomUp;
    std::vector<BYTE> m_raw;  // one frame rearranged; unused when frames arrive raw already
};

// The raw stream on standard output (`apply ... -`), in binary: WriteFile
// on the handle TakeStandardOutputForFrames (console.h) handed out, with no
// text conversion.
class StandardOutputFrames : public RawFrameStream {
public:
    StandardOutputFrames(const BITMAPINFOHEADER& format, HANDLE out);
    std::wstring Name() const override { return L"standard output"; }

protected:
    HRESULT WriteBytes(const void* bytes, DWORD size) override;

private:
    HANDLE m_out;
};

#endif
