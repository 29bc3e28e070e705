/*
 * TestGraph and the pin helpers: thin steps over the filter graph manager's
 * own interfaces, so a test reads as the graph operations it makes.
 */
#include "graph_manager.h"

#include <evcode.h>
#include <uuids.h>

namespace orvane_test {

namespace {

// Decides which events let WaitForEnd return; NextEvent still records the others, and the wait
// goes on.
bool EndsTheStream(long code)
{
    switch (code) {
    case EC_COMPLETE:
    case EC_ERRORABORT:
    case EC_USERABORT:
    case EC_STREAM_ERROR_STOPPED:
    case EC_ERRORABORTEX:
        return true;
    default:
        return false;
    }
}

// Only VFW_E_NOT_CONNECTED counts as free, so a pin that fails in some other way is passed over
// like a connected one.
bool IsFree(IPin* pin)
{
    // ConnectedTo hands back a counted reference when there is a peer; the ComPtr releases it on
    // return.
    ComPtr<IPin> peer;
    return pin->ConnectedTo(peer.Put()) == VFW_E_NOT_CONNECTED;
}

// Calls visit(pin) for each pin of `direction` until it answers true.
template <class Visit>
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, Visit visit)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put()))) return nullptr;
    ComPtr<IPin> pin;
    // Put releases the previous pin before Next fills the slot, so a rejected pin's reference does
    // not leak.
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION pin_direction;
        // visit comes last in the condition, so it sees only pins of the wanted direction;
        // FindPin's countdown relies on that.
        if (SUCCEEDED(pin->QueryDirection(&pin_direction)) && pin_direction == direction && visit(pin.Get()))
            return pin;
    }
    return nullptr;
}

}  // namespace

bool RunningOnWine()
{
    // GetModuleHandleA adds no reference to the module, so there is nothing to free.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, unsigned index)
{
    // The countdown changes the local index: for index 1 the first matching pin compares 1 and
    // leaves 0, and the second compares 0 and is returned. Too large an index gives null.
    return FirstPin(filter, direction, [&index](IPin*) { return index-- == 0; });
}

ComPtr<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    return FirstPin(filter, direction, IsFree);
}

HRESULT CreateFilter(REFCLSID clsid, ComPtr<IBaseFilter>* filter)
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter->PutVoid());
}

TestGraph::~TestGraph()
{
    // Stops streaming while the graph's interfaces are still held; m_control is null when Create
    // never got that far.
    if (m_control) m_control->Stop();
}

// Each step runs only if the one before succeeded. After a failure the later pointers stay null,
// and the methods that need them answer E_UNEXPECTED.
HRESULT TestGraph::Create()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  m_builder.PutVoid());
    if (SUCCEEDED(hr)) hr = m_builder.As(IID_IMediaControl, &m_control);
    if (SUCCEEDED(hr)) hr = m_builder.As(IID_IMediaEvent, &m_event);
    if (SUCCEEDED(hr)) hr = m_builder.As(IID_IMediaSeeking, &m_seeking);
    if (SUCCEEDED(hr)) hr = m_builder.As(IID_IMediaFilter, &m_pMediaFilter);
    return hr;
}

HRESULT TestGraph::AddFilter(REFCLSID clsid, const wchar_t* name, ComPtr<IBaseFilter>* filter)
{
    HRESULT hr = CreateFilter(clsid, filter);
    // If the graph refuses the filter, the caller still holds it in *filter.
    return FAILED(hr) ? hr : AddFilter(filter->Get(), name);
}

HRESULT TestGraph::AddFilter(IBaseFilter* filter, const wchar_t* name)
{
    return m_builder ? m_builder->AddFilter(filter, name) : E_UNEXPECTED;
}

HRESULT TestGraph::RemoveFilter(IBaseFilter* filter)
{
    return m_builder ? m_builder->RemoveFilter(filter) : E_UNEXPECTED;
}

HRESULT TestGraph::ConnectPins(IPin* output, IPin* input, const AM_MEDIA_TYPE* type)
{
    // ConnectDirect inserts no intermediate filters, so the graph holds just the chain the test
    // built.
    return m_builder ? m_builder->ConnectDirect(output, input, type) : E_UNEXPECTED;
}

HRESULT TestGraph::Connect(IBaseFilter* upstream, IBaseFilter* downstream, const AM_MEDIA_TYPE* type)
{
    ComPtr<IPin> output = FindFreePin(upstream, PINDIR_OUTPUT);
    ComPtr<IPin> input = FindFreePin(downstream, PINDIR_INPUT);
    // A null filter also ends here, because FirstPin answers null for it.
    if (!output || !input) return VFW_E_NOT_FOUND;
    return ConnectPins(output.Get(), input.Get(), type);
}

HRESULT TestGraph::RemoveClock()
{
    // Without a clock, renderers do not wait for each sample's time stamp, so a clip runs as fast
    // as it is processed.
    return m_pMediaFilter ? m_pMediaFilter->SetSyncSource(nullptr) : E_UNEXPECTED;
}

HRESULT TestGraph::Pause()
{
    return m_control ? m_control->Pause() : E_UNEXPECTED;
}

HRESULT TestGraph::Run()
{
    return m_control ? m_control->Run() : E_UNEXPECTED;
}

HRESULT TestGraph::Stop()
{
    return m_control ? m_control->Stop() : E_UNEXPECTED;
}

HRESULT TestGraph::GetState(DWORD timeout_ms, OAFilterState* state)
{
    return m_control ? m_control->GetState(timeout_ms, state) : E_UNEXPECTED;
}

HRESULT TestGraph::NextEvent(DWORD timeout_ms, GraphEvent* event)
{
    if (!m_event) return E_UNEXPECTED;
    long code;
    LONG_PTR param1, param2;
    HRESULT hr = m_event->GetEvent(&code, &param1, &param2, static_cast<long>(timeout_ms));
    // A timeout arrives here as E_ABORT, with *event left untouched.
    if (FAILED(hr)) return hr;
    *event = GraphEvent{code, param1, param2};
    m_events.push_back(*event);
    // Frees whatever the parameters refer to, so the recorded copies are good for their codes and
    // plain numbers, not for following as pointers.
    m_event->FreeEventParams(code, param1, param2);
    return S_OK;
}

HRESULT TestGraph::WaitForEnd(DWORD timeout_ms, GraphEvent* ending)
{
    // One deadline covers all the events: with 5000 ms, an event read after 1200 ms leaves 3800
    // for the next wait.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // Past the deadline this is 0 rather than a wrapped unsigned difference; NextEvent then
        // only polls, and its E_ABORT ends the loop.
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        HRESULT hr = NextEvent(left, ending);
        // Wine's GetEvent may answer E_ABORT at once, before its timeout, when
        // it has just handed out the last queued event; Windows waits.
        if (hr == E_ABORT && left > 0) continue;
        if (FAILED(hr)) return hr;
        // Other events are overwritten by the next read, so after a timeout *ending may hold an
        // event that ended nothing.
        if (EndsTheStream(ending->code)) return S_OK;
    }
}

HRESULT TestGraph::GetDuration(LONGLONG* duration)
{
    return m_seeking ? m_seeking->GetDuration(duration) : E_UNEXPECTED;
}

HRESULT TestGraph::SetPositions(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    if (!m_seeking) return E_UNEXPECTED;
    // Both positions count from the start of the stream, in 100 ns units by default: at 25 fps
    // frame 4 starts at 4 * 400000 = 1600000.
    return m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

}  // namespace orvane_test
