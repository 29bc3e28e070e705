/*
 * WorkerGraph: the platform's filter graph manager holding the worker's
 * frame source, the Orvane filter and the frame sink (worker_filters.h),
 * connected pin to pin and run without a clock, so frames go as fast as
 * orvane.so sends them. Built in two steps: the filter's input first, which
 * tells it the frame size the plug-in is then loaded for, then its output.
 * Each step that fails is ToolError(Failed) naming it.
 */
#ifndef ORVANE_TOOLS_WORKER_WORKER_GRAPH_H
#define ORVANE_TOOLS_WORKER_WORKER_GRAPH_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

class WorkerGraph {
public:
    // The three filters added; the graph takes its references.
    WorkerGraph(IBaseFilter* source, IBaseFilter* filter, IBaseFilter* sink);
    WorkerGraph(const WorkerGraph&) = delete;
    WorkerGraph& operator=(const WorkerGraph&) = delete;
    // Stops the graph.
    ~WorkerGraph();

    // The filter's input: from then on it knows the frame size.
    void ConnectInput();
    void ConnectOutput();

    void Run();
    // Until the stream ends: S_OK at its end, E_FAIL when the graph aborted
    // it, or the graph's own failure.
    HRESULT WaitForEnd();
    void Stop();

private:
    void Connect(IBaseFilter* from, IBaseFilter* to, const wchar_t* what);

    IBaseFilter* const m_source;
    IBaseFilter* const m_filter;
    IBaseFilter* const m_sink;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IMediaEvent> m_events;
};

#endif
