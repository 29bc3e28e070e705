/*
 * SampleCapture and CaptureSink: recording the samples that reach the end of
 * a graph through the platform's Sample Grabber.
 */
#include "graph_capture.h"

#include <uuids.h>

#include <new>

namespace orvane_test {

ComPtr<SampleCapture> SampleCapture::Create()
{
    // Adopt takes over the new object's first reference without adding one. A failed allocation
    // gives an empty pointer, which AddFilters reports as E_OUTOFMEMORY.
    return ComPtr<SampleCapture>::Adopt(new (std::nothrow) SampleCapture());
}

std::vector<CapturedSample> SampleCapture::Samples() const
{
    // Held while the return value is copied, so a sample arriving on a streaming thread cannot
    // change the vector midway.
    std::lock_guard<orvane_test::TestLock> hold(m_mutex);
    return m_samples;
}

size_t SampleCapture::Count() const
{
    std::lock_guard<orvane_test::TestLock> hold(m_mutex);
    return m_samples.size();
}

void SampleCapture::Clear()
{
    std::lock_guard<orvane_test::TestLock> hold(m_mutex);
    m_samples.clear();
}

STDMETHODIMP SampleCapture::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        // The caller receives a counted reference of its own and must release it.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SampleCapture::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

STDMETHODIMP_(ULONG) SampleCapture::Release()
{
    // The count is kept in a local because m_references must not be read once the object has
    // deleted itself.
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP SampleCapture::SampleCB(double, IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    // Everything is read during the callback, because the allocator may reuse the sample
    // afterwards. It is done before taking the lock, so Samples() and Count() wait only for the
    // push_back.
    CapturedSample captured = CaptureSample(sample);
    std::lock_guard<orvane_test::TestLock> hold(m_mutex);
    m_samples.push_back(std::move(captured));
    return S_OK;
}

STDMETHODIMP SampleCapture::BufferCB(double, BYTE*, long)
{
    // The grabber does not use this method, since AddFilters selects SampleCB.
    return E_NOTIMPL;
}

HRESULT CaptureSink::AddFilters(TestGraph& graph)
{
    // A new capture for each call, so samples recorded through an earlier one are no longer seen
    // through this sink.
    m_capture = SampleCapture::Create();
    if (!m_capture) return E_OUTOFMEMORY;
    HRESULT hr = graph.AddFilter(CLSID_SampleGrabber, L"Sample Grabber", &m_grabber);
    if (SUCCEEDED(hr)) hr = m_grabber.As(IID_ISampleGrabber, &m_control);
    if (FAILED(hr)) return hr;

    // Major type and subtype only: the grabber then accepts RGB24 with any
    // format block, and refuses everything else.
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    hr = m_control->SetMediaType(&type);
    // With one-shot off, the grabber keeps passing samples after the first instead of stopping.
    if (SUCCEEDED(hr)) hr = m_control->SetOneShot(FALSE);
    // The grabber need not keep its own copy of each buffer, as SampleCB records the samples.
    if (SUCCEEDED(hr)) hr = m_control->SetBufferSamples(FALSE);
    if (SUCCEEDED(hr)) hr = m_control->SetCallback(m_capture.Get(), 0);  // 0: SampleCB
    if (FAILED(hr)) return hr;
    return graph.AddFilter(CLSID_NullRenderer, L"Null Renderer", &m_renderer);
}

HRESULT CaptureSink::Attach(TestGraph& graph, IBaseFilter* upstream)
{
    // Covers only the search for a free pin; the overload below adds the filters and makes the
    // connections. If no output is free, the graph is left untouched.
    ComPtr<IPin> output = FindFreePin(upstream, PINDIR_OUTPUT);
    if (!output) return VFW_E_NOT_FOUND;
    return Attach(graph, output.Get());
}

HRESULT CaptureSink::Attach(TestGraph& graph, IPin* upstream_output)
{
    HRESULT hr = AddFilters(graph);
    if (FAILED(hr)) return hr;
    // Upstream first: a transform's output pin (the grabber's, on Windows)
    // connects only once its input pin has.
    ComPtr<IPin> input = FindPin(m_grabber.Get(), PINDIR_INPUT);
    if (!input) return VFW_E_NOT_FOUND;
    hr = graph.ConnectPins(upstream_output, input.Get());
    if (FAILED(hr)) return hr;
    // The last link runs from the grabber to the null renderer, which ends the stream and discards
    // the samples.
    return graph.Connect(m_grabber.Get(), m_renderer.Get());
}

std::vector<CapturedSample> CaptureSink::Samples() const
{
    // Before the first Attach there is no capture, which reads as no samples.
    return m_capture ? m_capture->Samples() : std::vector<CapturedSample>();
}

size_t CaptureSink::Count() const
{
    return m_capture ? m_capture->Count() : 0;
}

void CaptureSink::Clear()
{
    if (m_capture) m_capture->Clear();
}

HRESULT CaptureSink::ConnectedType(CMediaType* type) const
{
    // Without AddFilters there is no grabber to ask, and *type is left as it was.
    if (!m_control) return E_UNEXPECTED;
    AM_MEDIA_TYPE connected = {};
    HRESULT hr = m_control->GetConnectedMediaType(&connected);
    if (FAILED(hr)) return hr;
    *type = connected;
    // GetConnectedMediaType allocates the format block for its caller, so it is freed here once
    // the type has been assigned.
    FreeMediaType(connected);
    return hr;
}

}  // namespace orvane_test
