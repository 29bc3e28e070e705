// CTransformInputPin and CTransformOutputPin: the pins of a CTransformFilter.
#include "kit/transform_pins.h"

#include <control.h>
#include <vfwmsgs.h>

#include "kit/position_passthru.h"
#include "kit/transform_filter.h"

// Input pin

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{
}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* Id)
{
    // The identifier is not the pin's name, which GetPin sets to "XForm In".
    return AMGetWideString(L"In", Id);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mtIn)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mtIn);
    // Anything but S_OK refuses the type, S_FALSE included.
    if (hr != S_OK) return hr;
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    // The output may already be connected when the input's type is chosen, and the new type must
    // then also go with the type in use downstream.
    if (output && output->IsConnected()) {
        return m_pTransformFilter->CheckTransform(mtIn, &output->CurrentMediaType());
    }
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    // The base records the type first, so the filter's hook already finds it in CurrentMediaType.
    HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    // The filter is asked first, and its refusal ends the attempt before the base class makes its
    // own checks.
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    // The filter's hook runs before the base class completes the connection, so it cannot count on
    // anything the base does in that step.
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The result is ignored: the filter is told of the break but cannot prevent it, and the base
    // class part runs regardless.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CheckStreaming()
{
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample)
{
    // Held through Transform and the delivery downstream, which is what makes Stop wait for the
    // sample in progress.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Any other result, even a success code such as S_FALSE, goes straight back upstream and the
    // filter never sees the sample.
    if (hr == S_OK) hr = m_pTransformFilter->Receive(pSample);
    return hr;
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    // Under the receive lock, so it follows the last sample downstream.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr == S_OK) hr = m_pTransformFilter->EndOfStream();
    return hr;
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    // The filter lock, not the receive lock: a Receive blocked downstream holds m_csReceive, and
    // waiting for it here would keep the flush from ever releasing it.
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || !output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
    // Refuse samples first, then release downstream, which may be holding a
    // Receive of ours.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || !output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
    // The reverse of BeginFlush: downstream leaves the flush first, so it is ready before this pin
    // ends its own and samples can come through again.
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // The pin keeps its own copy of the segment before passing it on. Neither of the filter's
    // locks is taken here.
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// Output pin

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter),
      m_pPosition(nullptr)
{
}

CTransformOutputPin::~CTransformOutputPin()
{
    // Releases the one reference kept by NonDelegatingQueryInterface; it is null if seeking was
    // never asked for.
    if (m_pPosition) m_pPosition->Release();
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        if (!m_pPosition) {
            // No lock: a renderer may ask from its streaming thread. Two
            // threads may both make one; the first stored is kept.
            IUnknown* passThru = nullptr;
            // The pass-through is aggregated with this pin's owner and works through the input
            // pin, whose upstream connection receives the calls. On failure nothing is stored, so
            // a later request tries again.
            HRESULT hr = CreatePosPassThru(GetOwner(), m_pTransformFilter->m_pInput, &passThru);
            if (FAILED(hr)) {
                *ppv = nullptr;
                return hr;
            }
            // If threads A and B both saw null and A stores first, B gets A's pointer back and
            // releases its own object.
            if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_pPosition), passThru,
                                                  nullptr)) {
                passThru->Release();
            }
        }
        // Reads the member and not the local passThru, which the losing thread has just released.
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* Id)
{
    return AMGetWideString(L"Out", Id);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut)
{
    // Needs no null check, since GetPin sets m_pInput before it publishes this pin.
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input->IsConnected()) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    // Fixes the order of connection: input first, because the output's types are derived from the
    // input's.
    if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // As on the input pin, a failure from the filter returns before the base class completes the
    // connection.
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    // VFW_S_NO_MORE_ITEMS is a success code, so callers must compare with S_OK; SUCCEEDED would
    // take it for a filled-in type.
    if (!m_pTransformFilter->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q)
{
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    // S_FALSE alone means not handled. With the default AlterQuality each message therefore goes
    // on through the input pin's PassNotify, while S_OK or an error ends it here.
    if (hr != S_FALSE) return hr;
    return m_pTransformFilter->m_pInput->PassNotify(q);
}
