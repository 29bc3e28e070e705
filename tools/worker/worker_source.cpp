/*
 * The frame worker's source, see worker_source.h.
 */
#include "tools/worker/worker_source.h"

#include "tools/host/adopt_reference.h"

#include <new>

using Microsoft::WRL::ComPtr;
using orvane_protocol::kFrameSlack;

namespace {

// Not registered anywhere: the worker creates the source itself.
const CLSID CLSID_OrvaneFrameSource = {0x5d2c9a17, 0x44e0, 0x4b6a, {0x9f, 0x31, 0x0c, 0x7e, 0x58, 0xa2, 0xd4, 0x19}};

constexpr LONG kBufferAlign = 64;  // the region starts on a cache line

}  // namespace

CFrameSourcePin::CFrameSourcePin(CFrameSource* pSource, HRESULT* phr)
    : CSourceStream(TEXT("frame source output pin"), phr, pSource, L"Output"), m_pSource(pSource)
{
}

HRESULT CFrameSourcePin::GetMediaType(CMediaType* pMediaType)
{
    // The sink checks against the same layout, so a filter that keeps the size will have its
    // output accepted.
    const orvane_protocol::FrameLayout& layout = m_pSource->m_Layout;
    // Bottom-up, as most upstream filters deliver; its bitmap size is the layout's image.
    return SetRgb24VideoType(pMediaType, static_cast<LONG>(layout.width), static_cast<LONG>(layout.height), 0)
               ? S_OK
               : E_OUTOFMEMORY;
}

HRESULT CFrameSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    // The slack follows the image, so the buffer is larger than the data length FillBuffer sets:
    // 320 x 240 asks for 230400 bytes plus kFrameSlack.
    const LONG size = static_cast<LONG>(m_pSource->m_Layout.imageBytes + kFrameSlack);
    // One buffer only, as orvane.so writes each frame to the same place. FillBuffer refuses a
    // sample that does not start there.
    pRequest->cBuffers = 1;
    pRequest->cbBuffer = size;
    pRequest->cbAlign = kBufferAlign;
    // A prefix would push the sample's data away from the start of the region.
    pRequest->cbPrefix = 0;
    ALLOCATOR_PROPERTIES granted = {};
    HRESULT hr = pAlloc->SetProperties(pRequest, &granted);
    if (FAILED(hr)) return hr;
    // An allocator may report success yet grant less than was asked, so the granted numbers are
    // checked too.
    return granted.cBuffers >= 1 && granted.cbBuffer >= size ? S_OK : E_FAIL;
}

// Replaces the usual negotiation: the downstream pin is told which allocator is used and is not
// asked for its own, since the frames already lie in the input region.
HRESULT CFrameSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    const orvane_protocol::FrameLayout& layout = m_pSource->m_Layout;
    // The span stops where the output region begins, so no input buffer can reach into it.
    HRESULT hr = CMemAllocator::CreateOver(ppAlloc, m_pSource->m_pInput, layout.outputOffset - layout.inputOffset);
    ALLOCATOR_PROPERTIES request = {};
    if (SUCCEEDED(hr)) hr = DecideBufferSize(*ppAlloc, &request);
    // Written in place by the filter: orvane.so writes the next frame over it.
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
    // The caller receives a reference only on success. On failure it is dropped here and the
    // pointer cleared, so it cannot be released twice. It is still null when CreateOver itself
    // failed.
    if (*ppAlloc) (*ppAlloc)->Release();
    *ppAlloc = nullptr;
    return hr;
}

HRESULT CFrameSourcePin::FillBuffer(IMediaSample* pSample)
{
    int64_t time = 0;
    // Blocks until a Frame request comes. S_FALSE makes the streaming loop send end of stream,
    // which is what WaitForEnd is waiting for. The sequence is kept in a member because Deliver
    // needs it for the answer.
    if (!m_pSource->m_pRequests->NextFrame(&m_Sequence, &time)) return S_FALSE;
    BYTE* bytes = nullptr;
    // No pixels are copied here: orvane.so has put them in the region already, so a sample over
    // other memory would carry the wrong picture.
    if (FAILED(pSample->GetPointer(&bytes)) || bytes != m_pSource->m_pInput) return E_UNEXPECTED;
    pSample->SetActualDataLength(static_cast<long>(m_pSource->m_Layout.imageBytes));
    // The sample lasts one unit, so its time is never an empty span: a request at 400000 gives
    // 400000 to 400001.
    REFERENCE_TIME start = time, stop = time + 1;
    pSample->SetTime(&start, &stop);
    pSample->SetSyncPoint(TRUE);
    // Only the first frame marks a break in the stream.
    pSample->SetDiscontinuity(m_bFirst);
    m_bFirst = false;
    return S_OK;
}

HRESULT CFrameSourcePin::Deliver(IMediaSample* pSample)
{
    // Clears an arrival left from before, so the Take after delivery speaks for this frame alone.
    m_pSource->m_pArrivals->Take();
    HRESULT hr = CSourceStream::Deliver(pSample);
    // By now the sink has either noted this sample or not: a frame dropped by the filter gives
    // S_FALSE and false. FrameDone ends the process for a failed `hr`, so only success codes reach
    // the return.
    m_pSource->m_pRequests->FrameDone(m_Sequence, hr, m_pSource->m_pArrivals->Take());
    // A frame the graph dropped was answered as such; the stream goes on.
    return hr == S_FALSE ? S_OK : hr;
}

// The region, the requests and the arrivals are borrowed. RunWorker declares all three before the
// source, so they are destroyed after it.
CFrameSource::CFrameSource(const orvane_protocol::FrameLayout& layout, BYTE* input, FrameRequests* requests,
                           SinkArrivals* arrivals)
    : CSource(TEXT("frame source"), nullptr, CLSID_OrvaneFrameSource),
      m_Layout(layout),
      m_pInput(input),
      m_pRequests(requests),
      m_pArrivals(arrivals)
{
}

ComPtr<CFrameSource> CFrameSource::Create(const orvane_protocol::FrameLayout& layout, BYTE* input,
                                          FrameRequests* requests, SinkArrivals* arrivals)
{
    ComPtr<CFrameSource> source;
    CFrameSource* created = new (std::nothrow) CFrameSource(layout, input, requests, arrivals);
    if (!created) return source;
    created->NonDelegatingAddRef();
    source = AdoptReference(created);
    HRESULT hr = S_OK;
    // The filter owns its pin from here on.
    CFrameSourcePin* pin = new (std::nothrow) CFrameSourcePin(created, &hr);
    if (!pin || FAILED(hr)) {
        // A pin that failed may or may not have joined the filter's list. If it has, the filter
        // deletes it; if not, it must be deleted here. This has to come before Reset, which
        // destroys the filter being asked.
        if (pin && created->FindPinNumber(pin) < 0) delete pin;
        source.Reset();
    }
    return source;
}

ComPtr<IBaseFilter> CreateFrameSource(const orvane_protocol::FrameLayout& layout, BYTE* input,
                                      FrameRequests* requests, SinkArrivals* arrivals)
{
    // Null here means the filter or its pin could not be made; RunWorker checks for it before
    // building the graph.
    return CFrameSource::Create(layout, input, requests, arrivals);
}
