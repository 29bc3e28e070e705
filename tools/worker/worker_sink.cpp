/*
 * The frame worker's sink, see worker_sink.h.
 */
#include "tools/worker/worker_sink.h"

#include "tools/host/adopt_reference.h"

#include <cstring>
#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Not registered anywhere: the worker creates the sink itself.
const CLSID CLSID_OrvaneFrameSink = {0x5d2c9a18, 0x44e0, 0x4b6a, {0x9f, 0x31, 0x0c, 0x7e, 0x58, 0xa2, 0xd4, 0x19}};

}  // namespace

// The pin keeps its own typed pointer to the sink to reach the layout and the output region when
// the allocator is made.
CFrameSinkPin::CFrameSinkPin(CFrameSink* pSink, HRESULT* phr) : CRendererInputPin(pSink, phr, L"In"), m_pSink(pSink)
{
}

STDMETHODIMP CFrameSinkPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    // Keeps two callers from both finding m_pAllocator null and making two allocators over the
    // same memory.
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        const orvane_protocol::FrameLayout& layout = m_pSink->m_Layout;
        // The allocator gets everything from the output region's start to the end of the file:
        // with outputOffset 4096 and fileBytes 10240 that is 6144 bytes. It does not own this
        // memory.
        HRESULT hr = CMemAllocator::CreateOver(&m_pAllocator, m_pSink->m_pOutput,
                                               static_cast<SIZE_T>(layout.fileBytes - layout.outputOffset));
        if (FAILED(hr)) return hr;
    }
    *ppAllocator = m_pAllocator;
    // One reference stays with the pin in m_pAllocator; this one belongs to the caller, who
    // releases it.
    m_pAllocator->AddRef();
    return S_OK;
}

CFrameSink::CFrameSink(const orvane_protocol::FrameLayout& layout, BYTE* output, SinkArrivals* arrivals,
                       HRESULT* phr)
    : CBaseRenderer(CLSID_OrvaneFrameSink, TEXT("frame sink"), nullptr, phr),
      m_Layout(layout),
      m_pOutput(output),
      m_pArrivals(arrivals)
{
}

ComPtr<CFrameSink> CFrameSink::Create(const orvane_protocol::FrameLayout& layout, BYTE* output,
                                      SinkArrivals* arrivals)
{
    ComPtr<CFrameSink> sink;
    HRESULT hr = S_OK;
    CFrameSink* created = new (std::nothrow) CFrameSink(layout, output, arrivals, &hr);
    if (!created) return sink;
    // The new object needs a reference of its own before AdoptReference wraps it; the Reset below
    // then gives it up and destroys a sink that failed.
    created->NonDelegatingAddRef();
    sink = AdoptReference(created);
    // Asking for the pin now makes a failure to create it show here as a null sink, not later as a
    // failed connection.
    if (FAILED(hr) || !created->GetPin(0)) sink.Reset();
    return sink;
}

CRendererInputPin* CFrameSink::CreateInputPin(HRESULT* phr)
{
    return new (std::nothrow) CFrameSinkPin(this, phr);
}

HRESULT CFrameSink::CheckMediaType(const CMediaType* pmt)
{
    const VIDEOINFOHEADER* info = VideoInfoOf(*pmt, MEDIASUBTYPE_RGB24);
    if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& bitmap = info->bmiHeader;
    // The height is compared with its sign, so top-down images are turned away: for a 480-line
    // layout, 480 is accepted and -480 is not. A wider bitmap with padding is refused as well,
    // since orvane.so reads rows of the layout's width.
    if (bitmap.biWidth != static_cast<LONG>(m_Layout.width) || bitmap.biHeight != static_cast<LONG>(m_Layout.height) ||
        bitmap.biBitCount != 24)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CFrameSink::DoRenderSample(IMediaSample* pMediaSample)
{
    BYTE* bytes = nullptr;
    if (FAILED(pMediaSample->GetPointer(&bytes))) return E_POINTER;
    // Equal pointers mean the filter wrote straight into the region, and there is nothing to copy.
    if (bytes != m_pOutput) {
        const long length = pMediaSample->GetActualDataLength();
        const size_t size = length < 0 ? 0 : static_cast<size_t>(length);
        // Copies at most one image: for 320 x 240 at 230400 bytes, a sample claiming 230500 still
        // copies 230400, and a negative length copies nothing.
        std::memcpy(m_pOutput, bytes, size < m_Layout.imageBytes ? size : m_Layout.imageBytes);
    }
    // Set only once the pixels are in the region, because the source reports the frame as
    // delivered on the strength of this flag.
    m_pArrivals->Arrived();
    return S_OK;
}

ComPtr<IBaseFilter> CreateFrameSink(const orvane_protocol::FrameLayout& layout, BYTE* output, SinkArrivals* arrivals)
{
    // A null sink passes through as null, which RunWorker reports as out of memory.
    return CFrameSink::Create(layout, output, arrivals);
}
