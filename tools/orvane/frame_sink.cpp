/*
 * The frame sink, see frame_sink.h.
 */
#include "frame_sink.h"

#include "tool_error.h"

#include <new>

using Microsoft::WRL::ComPtr;

// The object starts with a count of one, which Attach takes over without adding another. The
// nothrow new turns lack of memory into a null that becomes a ToolError.
ComPtr<FrameSink> FrameSink::Create(AviWriter* writer)
{
    ComPtr<FrameSink> sink;
    sink.Attach(new (std::nothrow) FrameSink(writer));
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
    // The count is kept in a local because the object may be gone by the return.
    LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP FrameSink::SampleCB(double, IMediaSample* sample)
{
    // After the first failure later frames are passed over with S_OK, so the stream runs on until
    // the main thread looks at Failed().
    if (Failed()) return S_OK;
    BYTE* bytes = nullptr;
    if (FAILED(sample->GetPointer(&bytes)) || !bytes) {
        // FramesWritten() serves as the number of the current frame, counted from zero: after 12
        // written frames the message names frame 12.
        Fail(ExitCode::Failed, L"frame " + std::to_wstring(m_writer->FramesWritten()) + L" came without a buffer");
        return S_OK;
    }
    LONG length = sample->GetActualDataLength();
    if (length != m_writer->FrameBytes()) {
        // An uncompressed stream needs every frame whole; a short one would shift the picture.
        Fail(ExitCode::Failed, L"frame " + std::to_wstring(m_writer->FramesWritten()) + L" has " +
                                   std::to_wstring(length) + L" bytes, not " + std::to_wstring(m_writer->FrameBytes()));
        return S_OK;
    }
    HRESULT hr = m_writer->WriteFrame(bytes, length);
    if (FAILED(hr))
        Fail(ExitCode::OutputUnwritable,
             L"writing frame " + std::to_wstring(m_writer->FramesWritten()) + L" failed: " + DescribeResult(hr));
    return S_OK;
}

STDMETHODIMP FrameSink::BufferCB(double, BYTE*, long) { return E_NOTIMPL; }

// Comparing with 0 and storing 0 never changes the flag. It is an atomic read with a full barrier,
// so a thread that sees the flag also sees the details stored before it.
bool FrameSink::Failed() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_failed), 0, 0) != 0; }

void FrameSink::Fail(ExitCode code, std::wstring message)
{
    // Only the streaming thread calls this, so the details are written once,
    // before the flag that publishes them.
    m_failure_code = code;
    m_failure_message = std::move(message);
    // Must stay last: a reader that sees 1 takes the code and message as complete.
    InterlockedExchange(&m_failed, 1);
}
