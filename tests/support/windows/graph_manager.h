/*
 * TestGraph: one of the platform's real filter graph managers (Wine's, under
 * the tests), with the small steps tests build and drive graphs from: add
 * filters, find pins, connect them directly, drop the reference clock, change
 * state, read events, seek. Every call answers the platform's HRESULT.
 *
 *   TestGraph graph;
 *   ASSERT_HR(S_OK, graph.Create());
 *   ComPtr<IBaseFilter> renderer;
 *   ASSERT_HR(S_OK, graph.AddFilter(CLSID_NullRenderer, L"Null Renderer", &renderer));
 *   ASSERT_HR(S_OK, graph.AddFilter(my_source, L"Source"));
 *   ASSERT_HR(S_OK, graph.Connect(my_source, renderer.Get()));
 *   ASSERT_HR(S_OK, graph.RemoveClock());
 *   ASSERT_TRUE(SUCCEEDED(graph.Run()));
 *   GraphEvent ending;
 *   ASSERT_HR(S_OK, graph.WaitForEnd(kGraphTimeoutMs, &ending));
 *   EXPECT_EQ(EC_COMPLETE, ending.code);
 *
 * Threads: use a TestGraph from the thread that created it. The destructor
 * stops the graph before releasing it, so a failed test leaves no stream running.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_MANAGER_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_MANAGER_H

#include "com_ptr.h"

#include <windows.h>
#include <dshow.h>

#include <vector>

// Linked from libstrmiids.a; mingw's headers do not declare them.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace orvane_test {

// How long the harness waits for a graph by default: a guard against a hung
// stream, far above any real run, never a measurement.
constexpr DWORD kGraphTimeoutMs = 30000;

// One event from the graph (IMediaEvent::GetEvent); parameters that are
// pointers are freed with the event and are kept only as numbers.
struct GraphEvent {
    long code = 0;           // EC_COMPLETE, EC_ERRORABORT, ...
    LONG_PTR param1 = 0;     // for EC_ERRORABORT the HRESULT of the failure
    LONG_PTR param2 = 0;
};

// True when the program runs under Wine (its ntdll exports wine_get_version),
// for expectations that must follow a documented Wine difference.
bool RunningOnWine();

// The pin of `direction` at position `index` among that filter's pins of that
// direction, in EnumPins order; empty when there is none.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, unsigned index = 0);

// The first pin of `direction` that has no connection; empty when there is none.
ComPtr<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction);

// CoCreateInstance of an in-process filter.
HRESULT CreateFilter(REFCLSID clsid, ComPtr<IBaseFilter>* filter);

class TestGraph {
public:
    TestGraph() = default;
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;
    ~TestGraph();

    // Creates the filter graph manager (CLSID_FilterGraph). Call once, first.
    HRESULT Create();

    // Creates a filter by class and adds it under `name`.
    HRESULT AddFilter(REFCLSID clsid, const wchar_t* name, ComPtr<IBaseFilter>* filter);
    // Adds a filter made by the caller (the graph takes its own reference).
    HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name);
    HRESULT RemoveFilter(IBaseFilter* filter);

    // IGraphBuilder::ConnectDirect of two pins: exactly these two, nothing is
    // inserted between them. type may be null (the pins agree on one).
    HRESULT ConnectPins(IPin* output, IPin* input, const AM_MEDIA_TYPE* type = nullptr);
    // ConnectPins of upstream's first free output pin and downstream's first
    // free input pin; VFW_E_NOT_FOUND when either has none.
    HRESULT Connect(IBaseFilter* upstream, IBaseFilter* downstream, const AM_MEDIA_TYPE* type = nullptr);

    // IMediaFilter::SetSyncSource(nullptr): no reference clock, so samples are
    // rendered as fast as they come instead of at their time stamps.
    HRESULT RemoveClock();

    // IMediaControl. Run and Pause may answer S_FALSE while the change completes.
    HRESULT Pause();
    HRESULT Run();
    HRESULT Stop();
    HRESULT GetState(DWORD timeout_ms, OAFilterState* state);

    // The next event within timeout_ms (E_ABORT when none came; Wine may also
    // answer E_ABORT early, so loop on the clock as WaitForEnd does).
    HRESULT NextEvent(DWORD timeout_ms, GraphEvent* event);
    // Reads events until one that ends the stream: EC_COMPLETE, EC_ERRORABORT,
    // EC_USERABORT, EC_STREAM_ERROR_STOPPED or EC_ERRORABORTEX. E_ABORT when
    // none came within timeout_ms. The events read on the way are kept.
    HRESULT WaitForEnd(DWORD timeout_ms, GraphEvent* ending);
    // Every event NextEvent and WaitForEnd have read so far, in order.
    const std::vector<GraphEvent>& Events() const { return m_events; }

    // IMediaSeeking of the graph, in the default time format (100 ns units).
    HRESULT GetDuration(LONGLONG* duration);
    HRESULT SetPositions(REFERENCE_TIME start, REFERENCE_TIME stop);  // both absolute

    // The graph's interfaces, for anything the steps above do not cover.
    IGraphBuilder* Builder() const { return m_builder.Get(); }
    IMediaControl* Control() const { return m_control.Get(); }
    IMediaEvent* Event() const { return m_event.Get(); }
    IMediaSeeking* Seeking() const { return m_seeking.Get(); }
    IMediaFilter* MediaFilter() const { return m_pMediaFilter.Get(); }

private:
    ComPtr<IGraphBuilder> m_builder;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEvent> m_event;
    ComPtr<IMediaSeeking> m_seeking;
    ComPtr<IMediaFilter> m_pMediaFilter;
    std::vector<GraphEvent> m_events;
};

}  // namespace orvane_test

#endif
