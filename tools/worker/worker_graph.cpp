/*
 * The worker's graph, see worker_graph.h.
 */
#include "tools/worker/worker_graph.h"

#include "tools/host/tool_error.h"

#include <string>

using Microsoft::WRL::ComPtr;

namespace {

// Success codes other than S_OK pass too, such as the S_FALSE that Run may return while the graph
// is still changing state.
void Check(HRESULT hr, const std::wstring& step)
{
    if (FAILED(hr)) throw ToolError(ExitCode::Failed, L"the worker failed " + step + L": " + DescribeResult(hr));
}

// Null when the filter has no pin of that direction or cannot list its pins; Connect turns that
// into a failure. With several pins the first one listed wins.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf()))) return nullptr;
    ComPtr<IPin> pin;
    // Each round releases the pin of the round before. Next answers S_FALSE at the end of the
    // list, which is why the test is for S_OK and not for success.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction) return pin;
    }
    return nullptr;
}

}  // namespace

// The three members are plain pointers, kept alive by the references AddFilter takes. COM must
// already be initialized on this thread, or creating the graph fails.
WorkerGraph::WorkerGraph(IBaseFilter* source, IBaseFilter* filter, IBaseFilter* sink)
    : m_source(source), m_filter(filter), m_sink(sink)
{
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                           reinterpret_cast<void**>(m_graph.GetAddressOf())),
          L"creating the filter graph manager");
    Check(m_graph->AddFilter(source, L"Frame source"), L"adding the frame source");
    Check(m_graph->AddFilter(filter, L"Orvane Filter"), L"adding the Orvane filter");
    Check(m_graph->AddFilter(sink, L"Frame sink"), L"adding the frame sink");
    ComPtr<IMediaFilter> media;
    HRESULT hr = m_graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(media.GetAddressOf()));
    // With no sync source, no filter waits for a sample's time stamp. Both this call and the query
    // before it are reported as the same step.
    if (SUCCEEDED(hr)) hr = media->SetSyncSource(nullptr);
    Check(hr, L"running the graph without a clock");
    Check(m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(m_control.GetAddressOf())),
          L"asking the graph for IMediaControl");
    Check(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(m_events.GetAddressOf())),
          L"asking the graph for IMediaEvent");
}

WorkerGraph::~WorkerGraph()
{
    // Also runs when a later step throws, such as loading the plug-in between the two connections.
    // After a normal end the graph is already stopped and this changes nothing.
    if (m_control) m_control->Stop();
}

void WorkerGraph::ConnectInput()
{
    Connect(m_source, m_filter, L"the frame source to the Orvane filter");
}

void WorkerGraph::ConnectOutput()
{
    // RunWorker calls this only after the plug-in is loaded, so the order is ConnectInput, load,
    // ConnectOutput, Run.
    Connect(m_filter, m_sink, L"the Orvane filter to the frame sink");
}

void WorkerGraph::Connect(IBaseFilter* from, IBaseFilter* to, const wchar_t* what)
{
    ComPtr<IPin> out = FirstPin(from, PINDIR_OUTPUT), in = FirstPin(to, PINDIR_INPUT);
    // ConnectDirect joins exactly these two pins and never puts another filter between them, as
    // Connect on the graph could. The null type leaves the pins to agree on one.
    Check(out && in ? m_graph->ConnectDirect(out.Get(), in.Get(), nullptr) : E_UNEXPECTED,
          std::wstring(L"connecting ") + what);
}

void WorkerGraph::Run()
{
    Check(m_control->Run(), L"running the graph");
}

HRESULT WorkerGraph::WaitForEnd()
{
    LONG code = 0;
    HRESULT hr = m_events->WaitForCompletion(INFINITE, &code);
    if (FAILED(hr)) return hr;
    // Completion may also be reported with an abort code, which counts as a failure here although
    // the wait itself succeeded.
    return code == EC_COMPLETE ? S_OK : E_FAIL;
}

void WorkerGraph::Stop()
{
    m_control->Stop();
}
