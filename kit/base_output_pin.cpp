// CBaseOutputPin: allocator negotiation and delivery downstream.
#include "kit/base_output_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

// Connecting runs CheckConnect, which keeps a counted IMemInputPin of the peer, and then
// CompleteConnect, where DecideAllocator settles the one allocator both pins use; BreakConnect
// gives both back. Active must commit that allocator before GetDeliveryBuffer can supply samples,
// and Inactive decommits it. Samples travel through m_pInputPin, while end of stream, flushes and
// segments travel through the IPin in m_Connected. The delivery methods take no lock and return
// the downstream answer unchanged.
CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT),
      m_pAllocator(nullptr),
      m_pInputPin(nullptr)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    // The result of GetAllocatorRequirements is ignored: a pin that answers E_NOTIMPL leaves the
    // zeros, which DecideBufferSize then sees as no demand. Only the alignment is raised, from 0
    // to 1.
    ALLOCATOR_PROPERTIES request = {};
    pPin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;

    // Sizes the allocator in *ppAlloc and hands it to the downstream pin.
    auto sizeAndNotify = [&] {
        HRESULT hr = DecideBufferSize(*ppAlloc, &request);
        return SUCCEEDED(hr) ? pPin->NotifyAllocator(*ppAlloc, FALSE) : hr;
    };
    auto giveBack = [ppAlloc] {
        if (*ppAlloc) {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
    };

    // The downstream pin's allocator first.
    HRESULT hr = pPin->GetAllocator(ppAlloc);
    // Any failure here, even a refused NotifyAllocator, only moves on to our own allocator; its
    // code is dropped, and the caller sees the second attempt's result.
    if (SUCCEEDED(hr) && *ppAlloc && SUCCEEDED(sizeAndNotify())) return S_OK;
    giveBack();

    // Then our own, with the request as the first attempt left it.
    hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr)) hr = sizeAndNotify();
    if (SUCCEEDED(hr)) return S_OK;
    giveBack();
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(ppAlloc));
    if (FAILED(hr)) *ppAlloc = nullptr;
    return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    // GetBuffer may block until a sample is free, unless dwFlags says not to wait; decommitting
    // the allocator wakes such a waiter with an error.
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    IMemInputPin* input = nullptr;
    if (FAILED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))) || !input) {
        return VFW_E_NO_TRANSPORT;
    }
    // QueryInterface already counted the new pointer, so it is stored as it is; a pointer left by
    // an earlier check is released first.
    if (m_pInputPin) m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    // DecideAllocator starts by writing null through this pointer, so m_pAllocator must hold no
    // reference here; BreakConnect leaves it that way.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        // The downstream pin may hold its own reference, so Release alone would not stop the
        // allocator from handing out buffers.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    // Cleared before the allocator test, so the error state ends even on a pin that has no
    // allocator.
    m_bRunTimeError = false;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

STDMETHODIMP CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::Notify(IBaseFilter* pSender, Quality)
{
    return pSender ? E_NOTIMPL : E_POINTER;
}
