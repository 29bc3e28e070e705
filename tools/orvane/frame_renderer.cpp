/*
 * The tool's renderer, see frame_renderer.h.
 */
#include "frame_renderer.h"

#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Not registered anywhere: the tool creates the renderer itself.
const CLSID CLSID_OrvaneFrameRenderer = {0x9a4d2e6b, 0x1c83, 0x4f57, {0xa2, 0x6e, 0x7b, 0x31, 0xd9, 0x05, 0xc4, 0x8f}};

}  // namespace

CFrameRendererPin::CFrameRendererPin(CFrameRenderer* pRenderer, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(TEXT("frame renderer input pin"), pRenderer, pLock, phr, L"In"), m_pRenderer(pRenderer)
{
}

HRESULT CFrameRendererPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24) ||
        !IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) || !pmt->Format() ||
        pmt->FormatLength() < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = CMemAllocator::Create(&m_pAllocator);
        if (FAILED(hr)) return hr;
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pRenderer->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    REFERENCE_TIME start = 0, stop = 0;
    const double seconds = SUCCEEDED(pSample->GetTime(&start, &stop)) ? start / 1e7 : 0.0;
    m_pRenderer->m_pCallback->SampleCB(seconds, pSample);
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::EndOfStream()
{
    CAutoLock lock(&m_pRenderer->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_pRenderer->NotifyEvent(EC_COMPLETE, S_OK, 0);
}

CFrameRenderer::CFrameRenderer(ISampleGrabberCB* pCallback)
    : CBaseFilter(TEXT("frame renderer"), nullptr, &m_csFilter, CLSID_OrvaneFrameRenderer),
      m_Pin(this, &m_csFilter, nullptr),
      m_pCallback(pCallback)
{
    m_pCallback->AddRef();
}

CFrameRenderer::~CFrameRenderer()
{
    if (m_pPosition) m_pPosition->Release();
    m_pCallback->Release();
}

ComPtr<CFrameRenderer> CFrameRenderer::Create(ISampleGrabberCB* pCallback)
{
    ComPtr<CFrameRenderer> renderer;
    CFrameRenderer* created = new (std::nothrow) CFrameRenderer(pCallback);
    if (!created) return renderer;
    created->NonDelegatingAddRef();
    renderer.Attach(created);
    return renderer;
}

STDMETHODIMP CFrameRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
        CAutoLock lock(&m_csFilter);
        if (!m_pPosition) {
            HRESULT hr = CreatePosPassThru(GetOwner(), &m_Pin, &m_pPosition);
            if (FAILED(hr)) return hr;
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFrameRenderer::Stop()
{
    CAutoLock lockFilter(&m_csFilter);
    // A frame being handed over finishes first; once the state says Stopped,
    // the pin refuses the next one.
    CAutoLock lockReceive(&m_csReceive);
    return CBaseFilter::Stop();
}

ComPtr<IBaseFilter> CreateFrameRenderer(ISampleGrabberCB* callback)
{
    return CFrameRenderer::Create(callback);
}
