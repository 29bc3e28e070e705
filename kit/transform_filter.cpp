// CTransformFilter: pins, state changes and the per-sample path.
#include "kit/transform_filter.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <new>

#include "kit/transform_pins.h"

// Carries each media sample from the input pin through Transform to the output pin, and starts and
// stops that path as the filter changes state. The input pin calls Receive with m_csReceive held;
// Receive takes a stamped buffer from InitializeOutputSample, lets Transform fill it and delivers
// it. GetPin makes both pins together, and until then Stop, Pause and the stream-control methods
// work with null pin pointers. m_bSampleSkipped carries a drop over to the next buffer request,
// and m_bQualityChanged holds back repeated events until Pause clears both.
CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid),
      m_bEOSDelivered(FALSE),
      m_bSampleSkipped(FALSE),
      m_bQualityChanged(FALSE),
      m_pInput(nullptr),
      m_pOutput(nullptr)
{
}

CTransformFilter::~CTransformFilter()
{
    // The filter owns its pins and deletes them directly; both pointers are still null if GetPin
    // never succeeded, which delete accepts.
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount()
{
    return 2;
}

// Comparing with null and storing null never changes the pointer: it is an atomic read with a full
// barrier, the counterpart of the exchange in GetPin.
bool CTransformFilter::PinsExist()
{
    // The output pin is published last, so once it is seen both pins are
    // complete; the streaming path gets here without taking any lock.
    return InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_pOutput), nullptr, nullptr) !=
           nullptr;
}

// The pins are made before n is looked at, so GetPin(5) on a new filter creates both and then
// returns null.
CBasePin* CTransformFilter::GetPin(int n)
{
    if (!PinsExist()) {
        CAutoLock lock(&m_csFilter);
        // Checked again under the lock, because another thread may have made the pins since
        // PinsExist looked.
        if (!m_pOutput) {
            HRESULT hr = S_OK;
            CTransformInputPin* input =
                new (std::nothrow) CTransformInputPin(TEXT("transform input pin"), this, &hr, L"XForm In");
            CTransformOutputPin* output =
                input && SUCCEEDED(hr)
                    ? new (std::nothrow) CTransformOutputPin(TEXT("transform output pin"), this, &hr, L"XForm Out")
                    : nullptr;
            // Nothing has been published yet, so after a failure both members stay null and the
            // next call tries again.
            if (!output || FAILED(hr)) {
                delete input;
                delete output;
                return nullptr;
            }
            m_pInput = input;
            InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&m_pOutput), output);
        }
    }
    switch (n) {
    case 0: return m_pInput;
    case 1: return m_pOutput;
    default: return nullptr;
    }
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lockFilter(&m_csFilter);
    if (m_State == State_Stopped) return S_OK;
    // Under m_csFilter a non-null m_pInput means m_pOutput is set too, so the output needs no null
    // check. StopStreaming is not called on this path.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }

    // The input first, so no new sample is taken and an upstream thread
    // waiting for a buffer is released; then wait for a Receive in progress.
    m_pInput->Inactive();
    CAutoLock lockReceive(&m_csReceive);
    m_pOutput->Inactive();
    // Both pins are inactive and no Receive is running here, so StopStreaming may release what
    // Transform uses. If it fails, m_State stays as it was and a later Stop repeats the whole
    // sequence.
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lockFilter(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        // Already paused: nothing changes.
    } else if (!m_pInput || !m_pInput->IsConnected()) {
        // No data will ever come: tell downstream at once, so the graph can complete.
        if (m_pOutput && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    } else if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
    } else {
        // Going from running to paused skips this, so StartStreaming is called only when leaving
        // the stopped state. If it fails, CBaseFilter::Pause is not called and its error is
        // returned.
        if (m_State == State_Stopped) {
            CAutoLock lockReceive(&m_csReceive);
            hr = StartStreaming();
        }
        if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::StartStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::StopStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::AlterQuality(Quality)
{
    return S_FALSE;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    *ppOutSample = nullptr;
    // These are the input pin's properties for the current sample, so this must run inside that
    // pin's Receive.
    AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
    const DWORD sampleFlags = props->dwSampleFlags;
    // For example, after a drop, a sample with only AM_SAMPLE_TIMEVALID set asks for a buffer with
    // both AM_GBF flags, a start time and a null stop time.
    DWORD bufferFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (!(sampleFlags & AM_SAMPLE_SPLICEPOINT)) bufferFlags |= AM_GBF_NOTASYNCPOINT;

    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, (sampleFlags & AM_SAMPLE_TIMEVALID) ? &props->tStart : nullptr,
                                              (sampleFlags & AM_SAMPLE_STOPVALID) ? &props->tStop : nullptr,
                                              bufferFlags);
    if (FAILED(hr)) {
        if (out) out->Release();
        return hr;
    }
    if (!out) return E_UNEXPECTED;

    if (sampleFlags & AM_SAMPLE_TIMEVALID) {
        out->SetTime(&props->tStart, (sampleFlags & AM_SAMPLE_STOPVALID) ? &props->tStop : nullptr);
    }
    out->SetSyncPoint((sampleFlags & AM_SAMPLE_SPLICEPOINT) ? TRUE : FALSE);
    out->SetDiscontinuity((sampleFlags & AM_SAMPLE_DATADISCONTINUITY) ? TRUE : FALSE);
    // A discontinuity tells downstream that frames are missing anyway.
    if (sampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_bSampleSkipped = FALSE;
    LONGLONG mediaStart, mediaStop;
    // The two times are filled in only on success, so a sample without media times leaves the
    // output's untouched.
    if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);

    *ppOutSample = out;
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    // Other streams of the sample (not media data) are not ours to change.
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);

    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &out);
    if (FAILED(hr)) return hr;

    hr = Transform(pSample, out);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
        // If Transform returns S_FALSE, S_FALSE, S_OK for three samples, the first sends the
        // event, the second is silent, and the third's buffer is requested with
        // AM_GBF_PREVFRAMESKIPPED before the flag is cleared here.
        m_bSampleSkipped = FALSE;
    } else if (hr == S_FALSE) {
        // Dropped on purpose: upstream goes on, and the graph hears once
        // that the quality has changed.
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = TRUE;
        }
        hr = S_OK;
    }
    // Gives up the reference from GetDeliveryBuffer on every outcome of Transform, which lets a
    // dropped buffer go back to its allocator.
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK;
}

// The input pin calls this with m_csFilter held but not m_csReceive, so an override can run while
// Transform is busy on the streaming thread.
HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return m_pOutput ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
}
