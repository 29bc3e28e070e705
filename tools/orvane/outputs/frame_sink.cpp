/*
 * The frame sink and the raw frame stream, see frame_sink.h.
 */
#include "tools/orvane/outputs/frame_sink.h"

#include "tools/host/adopt_reference.h"
#include "tools/host/console.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include <cstring>
#include <new>

using Microsoft::WRL::ComPtr;

// The count of a new sink starts at 1, so the returned pointer takes over that first reference;
// counting another one here would leave the sink alive after its last user released it.
ComPtr<FrameSink> FrameSink::Create(FrameOutput* output, LONG frame_bytes)
{
    ComPtr<FrameSink> sink = AdoptReference(new (std::nothrow) FrameSink(output, frame_bytes));
    if (!sink) throw ToolError(ExitCode::Failed, L"out of memory");
    return sink;
}

STDMETHODIMP FrameSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FrameSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) FrameSink::Release()
{
    // The result is kept in a local because the object may be gone by the time the count is
    // returned.
    LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP FrameSink::SampleCB(double, IMediaSample* sample)
{
    // After the first failure each later frame is answered with S_OK and dropped, so the recorded
    // details stay those of the first failure and m_frames stays at the number of frames written.
    if (Failed()) return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    if (m_tFrameDuration > 0 && !m_bVariableRate && SUCCEEDED(sample->GetTime(&start, &stop))) {
        if (m_frames == 0) m_tFirst = start;
        // m_frames still counts only the frames before this one, so it is this frame's index. At
        // 400000 units per frame and a first frame at 0, frame 3 belongs at 1200000; one that
        // starts at 1500000 is 300000 off, more than the half frame of 200000, and marks the rate
        // as variable. Once set, the mark stays, since the condition above skips further checks.
        const REFERENCE_TIME off = start - m_tFirst - m_frames * m_tFrameDuration;
        m_bVariableRate = off > m_tFrameDuration / 2 || off < -m_tFrameDuration / 2;
    }
    // Words only on failure: nothing is allocated per frame.
    auto frame = [this] { return L"frame " + std::to_wstring(m_frames); };
    BYTE* bytes = nullptr;
    if (FAILED(sample->GetPointer(&bytes)) || !bytes) {
        Fail(ExitCode::Failed, frame() + L" came without a buffer", E_POINTER);
        return S_OK;
    }
    LONG length = sample->GetActualDataLength();
    if (length != m_cbFrame) {
        // An uncompressed stream needs every frame whole; a short one would shift the picture.
        Fail(ExitCode::Failed,
             frame() + L" has " + std::to_wstring(length) + L" bytes, not " + std::to_wstring(m_cbFrame), E_FAIL);
        return S_OK;
    }
    HRESULT hr = m_output->WriteFrame(bytes, length);
    if (FAILED(hr)) {
        Fail(ExitCode::OutputUnwritable, L"cannot write " + frame() + L" to " + m_output->Name() + L": " + m_output->Explain(hr),
             hr);
        return S_OK;
    }
    // Counted only after the write succeeded, so a message about a failing frame gives its index
    // from 0.
    InterlockedIncrement(&m_frames);
    // The renderer counts frames as they leave the filter (run_guard::NoteFrame).
    run_guard::NoteProgress();
    return S_OK;
}

STDMETHODIMP FrameSink::BufferCB(double, BYTE*, long) { return E_NOTIMPL; }

// Exchanging 0 for 0 never changes the value; it is a read with a full memory barrier. The
// const_cast is there because the interlocked call takes a pointer to non-const.
LONG FrameSink::Frames() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_frames), 0, 0); }

bool FrameSink::Failed() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_failed), 0, 0) != 0; }

void FrameSink::Fail(ExitCode code, std::wstring message, HRESULT hr)
{
    // Only the streaming thread calls this, so the details are written once,
    // before the flag that publishes them.
    m_FailureCode = code;
    m_szFailureMessage = std::move(message);
    m_hrFailure = hr;
    // Set last: a thread that sees the flag also sees the code, message and result stored before
    // it.
    InterlockedExchange(&m_failed, 1);
}

// The members are initialised in the order the class declares them, and m_stride and m_raw are
// computed from earlier ones, so that order must stay. A width of 322 gives rows of 966 bytes and
// a stride of (966 + 3) & ~3 = 968.
RawFrameStream::RawFrameStream(const BITMAPINFOHEADER& format)
    : m_cbRow(3u * static_cast<DWORD>(format.biWidth)),
      m_stride((m_cbRow + 3u) & ~3u),
      m_rows(static_cast<DWORD>(format.biHeight < 0 ? -format.biHeight : format.biHeight)),
      m_bBottomUp(format.biHeight > 0),
      m_raw(static_cast<size_t>(m_cbRow) * m_rows)
{
}

HRESULT RawFrameStream::WriteFrame(const BYTE* frame, LONG length)
{
    // A longer buffer passes, and only its first m_stride * m_rows bytes are used.
    if (static_cast<DWORD>(length) < m_stride * m_rows) return E_INVALIDARG;
    // Frames already top-down and without padding go out straight from the sample's buffer, with
    // no copy.
    if (!m_bBottomUp && m_stride == m_cbRow) return WriteBytes(frame, static_cast<DWORD>(m_raw.size()));
    for (DWORD row = 0; row < m_rows; ++row) {
        // With 240 rows stored bottom-up, output row 0 comes from source row 239 and output row
        // 239 from source row 0.
        const DWORD source_row = m_bBottomUp ? m_rows - 1 - row : row;
        std::memcpy(m_raw.data() + static_cast<size_t>(row) * m_cbRow,
                    frame + static_cast<size_t>(source_row) * m_stride, m_cbRow);
    }
    return WriteBytes(m_raw.data(), static_cast<DWORD>(m_raw.size()));
}

StandardOutputFrames::StandardOutputFrames(const BITMAPINFOHEADER& format, HANDLE out)
    : RawFrameStream(format), m_out(out)
{
}

HRESULT StandardOutputFrames::WriteBytes(const void* bytes, DWORD size)
{
    return WriteAll(m_out, bytes, size);
}
