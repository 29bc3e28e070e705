// CBaseInputPin: IMemInputPin, sample checks and flushing for an input pin.
#include "kit/base_input_pin.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

// Receives samples from the connected upstream pin and decides whether each may go on. Receive
// first asks CheckStreaming, then fills m_SampleProps through ReadSampleProperties, and checks the
// type only when the sample carries a new one. The flushing and run-time error flags steer that
// gate: BeginFlush and a refused type close it, EndFlush and Inactive clear both. The allocator is
// held from GetAllocator or NotifyAllocator until BreakConnect, and Inactive decommits it.
CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE)
{
    std::memset(&m_SampleProps, 0, sizeof m_SampleProps);
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            // Keeps the member null after a failure, so a later call tries again and the
            // destructor has nothing to release.
            m_pAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    // A second reference, for the caller; the pin keeps the first until the allocator is replaced
    // or the connection broken.
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    // Counted before the old one is released, because the upstream pin may hand back the very
    // allocator it got from GetAllocator.
    pAllocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

// The order sets which answer wins: a pin that is both flushing and in error reports S_FALSE, not
// VFW_E_RUNTIME_ERROR. S_FALSE is a success code, so callers must compare with S_OK rather than
// use FAILED.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bFlushing) return S_FALSE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::ReadSampleProperties(IMediaSample* pSample)
{
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) && sample2) {
        // The type pointer stays the sample's own.
        HRESULT hr = sample2->GetProperties(sizeof m_SampleProps, reinterpret_cast<BYTE*>(&m_SampleProps));
        sample2->Release();
        return hr;
    }

    // A plain IMediaSample: the same properties, one question at a time.
    m_SampleProps.cbData = sizeof m_SampleProps;
    m_SampleProps.dwTypeSpecificFlags = 0;
    m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
    DWORD flags = 0;
    if (pSample->IsDiscontinuity() == S_OK) flags |= AM_SAMPLE_DATADISCONTINUITY;
    if (pSample->IsPreroll() == S_OK) flags |= AM_SAMPLE_PREROLL;
    if (pSample->IsSyncPoint() == S_OK) flags |= AM_SAMPLE_SPLICEPOINT;
    HRESULT hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
    if (hr == S_OK) {
        flags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    } else if (hr == VFW_S_NO_STOP_TIME) {
        flags |= AM_SAMPLE_TIMEVALID;
    }
    if (pSample->GetMediaType(m_SampleType.Receive()) == S_OK && m_SampleType.get()) {
        flags |= AM_SAMPLE_TYPECHANGED;
    }
    // Borrowed from m_SampleType, which keeps the type alive after this method returns.
    m_SampleProps.pMediaType = m_SampleType.get();
    m_SampleProps.dwSampleFlags = flags;
    // Null on failure, so the previous sample's buffer address cannot linger in the shared record.
    if (FAILED(pSample->GetPointer(&m_SampleProps.pbBuffer))) m_SampleProps.pbBuffer = nullptr;
    m_SampleProps.lActual = pSample->GetActualDataLength();
    m_SampleProps.cbBuffer = pSample->GetSize();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    hr = ReadSampleProperties(pSample);
    if (FAILED(hr)) return hr;
    if (!(m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) return S_OK;

    const AM_MEDIA_TYPE* type = m_SampleProps.pMediaType;
    // Only an exact S_OK accepts the type; S_FALSE counts as a refusal, and so does a type-change
    // flag with no type behind it.
    hr = type ? CheckMediaType(AsMediaType(type)) : VFW_E_TYPE_NOT_ACCEPTED;
    if (hr == S_OK) return S_OK;

    // A type we cannot take ends the stream: every later sample is refused
    // until the filter stops or the stream is flushed.
    m_bRunTimeError = true;
    EndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed)
{
    if (!pSamples || !nSamplesProcessed) return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    for (long i = 0; i < nSamples; ++i) {
        hr = Receive(pSamples[i]);
        // Stops at the first answer other than S_OK and returns it. If the third of five samples
        // meets a flush, the count is 2 and the result S_FALSE; with no samples it is 0 and S_OK.
        if (hr != S_OK) break;
        ++*nSamplesProcessed;
    }
    return hr;
}

// S_OK means Receive may block, S_FALSE that it will not. S_FALSE needs at least one connected
// output and the same answer from every connected peer, so one S_OK among several decides the
// result.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    int connectedOutputs = 0;
    for (int i = 0, count = m_pFilter->GetPinCount(); i < count; ++i) {
        CBasePin* pin = m_pFilter->GetPin(i);
        if (!pin || pin->Direction() != PINDIR_OUTPUT) continue;
        IPin* peer = pin->GetConnected();
        if (!peer) continue;
        ++connectedOutputs;
        IMemInputPin* input = nullptr;
        // A peer without IMemInputPin cannot be asked, so it is taken as one that may block.
        if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))) || !input) {
            return S_OK;
        }
        HRESULT hr = input->ReceiveCanBlock();
        input->Release();
        if (hr != S_FALSE) return S_OK;
    }
    // A filter that delivers nowhere may still block (a renderer waits for its clock).
    return connectedOutputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    // A flush starts the stream afresh.
    m_bRunTimeError = false;
    return S_OK;
}

// Accepts the message without acting on it; PassNotify is what sends quality messages upstream.
STDMETHODIMP CBaseInputPin::Notify(IBaseFilter* pSender, Quality)
{
    return pSender ? S_OK : E_POINTER;
}

HRESULT CBaseInputPin::Inactive()
{
    // Both flags are cleared, so an error or an unfinished flush does not carry over into the next
    // run.
    m_bRunTimeError = false;
    m_bFlushing = FALSE;
    // Releases an upstream thread waiting in GetBuffer, so a stop cannot hang.
    return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Release();
        // With the member null, the next GetAllocator creates a fresh allocator for the next
        // connection.
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::PassNotify(Quality& q)
{
    IBaseFilter* sender = m_pFilter;
    // A quality sink that has been set takes precedence; the connected pin is asked only without
    // one. In both cases the filter, not this pin, is named as sender.
    if (m_pQSink) return m_pQSink->Notify(sender, q);
    IPin* peer = m_Connected;
    if (!peer) return VFW_E_NOT_FOUND;
    IQualityControl* upstream = nullptr;
    if (FAILED(peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&upstream))) || !upstream) {
        return VFW_E_NOT_FOUND;
    }
    HRESULT hr = upstream->Notify(sender, q);
    upstream->Release();
    return hr;
}
