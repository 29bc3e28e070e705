/*
 * orvane-worker: the frame worker, one process for each effect instance of
 * orvane.so, which starts it through `bin/orvane worker` (that finds the
 * plug-in, picks this program's bitness from the DLL and prepares Wine):
 *
 *   orvane-worker PLUGIN-AS-GIVEN PLUGIN-FILE WIDTH HEIGHT FRAMES-FILE
 *
 * It hosts the Orvane filter as any host application does, created as
 * orvane.exe creates it and reached only through include/orvane.h, in a
 * graph of its own filters: frame source -> Orvane filter -> frame sink
 * (worker_filters.h). The plug-in is probed and loaded once, for the frame
 * size, as `orvane apply` loads it; then every Frame request of orvane.so
 * runs through the graph, and parameter requests take effect before the
 * next frame (protocol/frame_protocol.h).
 *
 * Every way the run can fail ends with one Failed reply and the process's
 * exit code for it (orvane's codes, tool_error.h): a failure while setting
 * up or streaming, a malformed request, and a crash or a plug-in that ends
 * the process (the run guard and its watch of the plug-in, which name the
 * FreeFrame call and the fault). The end of the requests is the normal end:
 * the graph is stopped and the worker exits 0. Nothing but the replies
 * reaches standard output: the plug-in's own prints go to stderr.
 */
#include "console.h"
#include "filter_factory.h"
#include "frames_file.h"
#include "plugin.h"
#include "plugin_watch.h"
#include "request_channel.h"
#include "run_guard.h"
#include "tool_error.h"
#include "utf8.h"
#include "worker_filters.h"

#include <dshow.h>
#include <orvane.h>

#include <cwchar>
#include <exception>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using orvane_protocol::FrameLayout;
using orvane_protocol::Message;
using orvane_protocol::MessageType;

namespace {

RequestChannel* g_channel = nullptr;  // for the run guard's end report

// The run guard ends the process (a crash): orvane.so hears it as a Failed reply.
void ReportEnd(const run_guard::EndReport& end)
{
    if (!g_channel) return;
    const wchar_t* line = end.line;
    if (std::wcsncmp(line, L"orvane: ", 8) == 0) line += 8;
    g_channel->SendFailedNow(static_cast<uint32_t>(end.code), orvane_protocol::FailureKindOfExitCode(static_cast<uint32_t>(end.code)), end.call,
                             end.fault, line);
}

// A failure that ends the run: one Failed reply, then the process ends with its code.
[[noreturn]] void EndWith(RequestChannel& channel, const ToolError& error)
{
    // A handler ending the process already sends its own.
    if (!run_guard::ClaimFinalWord()) Sleep(INFINITE);
    const int code = static_cast<int>(error.Code());
    channel.SendFailed(static_cast<uint32_t>(code), orvane_protocol::FailureKindOfExitCode(static_cast<uint32_t>(code)),
                       error.Message());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached
}

uint32_t Dimension(const std::wstring& text, const wchar_t* what)
{
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 10);
    if (text.empty() || !end || *end != L'\0' || value == 0 || value > 0x7FFF)
        throw ToolError(ExitCode::Usage, std::wstring(L"the frame ") + what + L" '" + text + L"' is no size");
    return static_cast<uint32_t>(value);
}

// The worker's side of each frame: requests read, parameters set, answers sent.
class Worker : public FrameRequests {
public:
    Worker(RequestChannel& channel, IPluginParams* filter, std::vector<ParameterInfo> parameters)
        : m_channel(channel), m_filter(filter), m_parameters(std::move(parameters))
    {
    }

    bool NextFrame(uint64_t* sequence, int64_t* time) override
    {
        try {
            while (m_channel.Next(&m_request)) {
                switch (m_request.type) {
                case MessageType::Frame:
                    *sequence = m_request.sequence;
                    *time = m_request.time;
                    return true;
                case MessageType::SetParameter:
                    // Sliders beyond the plug-in's parameters stand for nothing.
                    if (m_request.index < m_parameters.size())
                        SetParameters(m_filter, {ParameterValue{m_request.index, m_request.value}});
                    break;
                case MessageType::Parameters:
                    SetParameters(m_filter, ResolveParameters(Settings(FromUtf8(m_request.text)), m_parameters));
                    break;
                default:
                    break;
                }
            }
            return false;
        } catch (const ToolError& error) {
            EndWith(m_channel, error);
        }
    }

    void FrameDone(uint64_t sequence, HRESULT delivery, bool delivered) override
    {
        if (FAILED(delivery))
            EndWith(m_channel, ToolError(ExitCode::Failed, L"the Orvane filter refused frame " +
                                                               std::to_wstring(sequence) + L": " +
                                                               DescribeResult(delivery)));
        run_guard::NoteFrame();
        m_channel.SendFrameDone(sequence, delivered);
    }

private:
    // The items of a `params` text, each as --param takes it.
    static std::vector<ParameterSetting> Settings(const std::wstring& text)
    {
        std::vector<ParameterSetting> settings;
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find(L';', start);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring item = text.substr(start, end - start);
            if (item.find_first_not_of(L' ') != std::wstring::npos) settings.push_back(ParseParameter(item));
            start = end + 1;
        }
        return settings;
    }

    RequestChannel& m_channel;
    IPluginParams* const m_filter;
    const std::vector<ParameterInfo> m_parameters;
    Message m_request;
};

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf()))) return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction) return pin;
    }
    return nullptr;
}

// The platform's filter graph manager holding source -> filter -> sink, run without a clock.
class WorkerGraph {
public:
    WorkerGraph(IBaseFilter* source, IBaseFilter* filter, IBaseFilter* sink)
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
        if (SUCCEEDED(hr)) hr = media->SetSyncSource(nullptr);
        Check(hr, L"running the graph without a clock");
        Check(m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(m_control.GetAddressOf())),
              L"asking the graph for IMediaControl");
        Check(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(m_events.GetAddressOf())),
              L"asking the graph for IMediaEvent");
    }
    WorkerGraph(const WorkerGraph&) = delete;
    WorkerGraph& operator=(const WorkerGraph&) = delete;
    ~WorkerGraph()
    {
        if (m_control) m_control->Stop();
    }

    // The filter's input: from then on it knows the frame size.
    void ConnectInput() { Connect(m_source, m_filter, L"the frame source to the Orvane filter"); }
    void ConnectOutput() { Connect(m_filter, m_sink, L"the Orvane filter to the frame sink"); }

    void Run() { Check(m_control->Run(), L"running the graph"); }

    // Until the stream ends: S_OK for its end, the error when the graph aborted it.
    HRESULT WaitForEnd()
    {
        LONG code = 0;
        HRESULT hr = m_events->WaitForCompletion(INFINITE, &code);
        if (FAILED(hr)) return hr;
        return code == EC_COMPLETE ? S_OK : E_FAIL;
    }

    void Stop() { m_control->Stop(); }

private:
    static void Check(HRESULT hr, const wchar_t* step)
    {
        if (FAILED(hr)) throw ToolError(ExitCode::Failed, std::wstring(L"the worker failed ") + step + L": " +
                                                              DescribeResult(hr));
    }

    void Connect(IBaseFilter* from, IBaseFilter* to, const wchar_t* what)
    {
        ComPtr<IPin> out = FirstPin(from, PINDIR_OUTPUT), in = FirstPin(to, PINDIR_INPUT);
        HRESULT hr = out && in ? m_graph->ConnectDirect(out.Get(), in.Get(), nullptr) : E_UNEXPECTED;
        Check(hr, (std::wstring(L"connecting ") + what).c_str());
    }

    IBaseFilter* const m_source;
    IBaseFilter* const m_filter;
    IBaseFilter* const m_sink;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEvent> m_events;
};

void RunWorker(RequestChannel& channel, const std::vector<std::wstring>& args)
{
    if (args.size() != 5)
        throw ToolError(ExitCode::Usage,
                        L"usage: orvane-worker PLUGIN-AS-GIVEN PLUGIN-FILE WIDTH HEIGHT FRAMES-FILE (orvane.so "
                        L"starts it through bin/orvane worker)");
    const PluginFile plugin{args[0], args[1]};
    FrameLayout layout;
    if (!orvane_protocol::LayoutFor(Dimension(args[2], L"width"), Dimension(args[3], L"height"), &layout))
        throw ToolError(ExitCode::Usage, L"frames of " + args[2] + L" x " + args[3] + L" do not fit a frames file");
    FramesFile frames(args[4], layout);

    // In the order they must outlive each other: the probe holds the library
    // until the filter has let it go, the factory (the module) outlives the
    // filter, and the graph goes first.
    ComApartment com;
    PluginProbe probe(plugin);
    // From here on every call into the plug-in is on record, and it cannot end the process itself.
    WatchPlugin(GetModuleHandleW(plugin.path.c_str()));
    probe.Require24BitFrames();
    std::vector<ParameterInfo> parameters = probe.Parameters(false);
    const uint32_t parameterCount = static_cast<uint32_t>(parameters.size());
    FilterFactory factory;
    ComPtr<IBaseFilter> filter = factory.Create();
    ComPtr<IPluginParams> params;
    HRESULT hr = filter->QueryInterface(IID_IPluginParams, reinterpret_cast<void**>(params.GetAddressOf()));
    if (FAILED(hr))
        throw ToolError(ExitCode::FilterUnavailable, L"the Orvane filter has no IPluginParams: " + DescribeResult(hr));
    Worker worker(channel, params.Get(), std::move(parameters));
    SinkArrivals arrivals;
    ComPtr<IBaseFilter> source = CreateFrameSource(layout, frames.Input(), &worker, &arrivals);
    ComPtr<IBaseFilter> sink = CreateFrameSink(layout, frames.Output(), &arrivals);
    if (!source || !sink) throw ToolError(ExitCode::Failed, L"the worker's filters cannot be made: out of memory");
    WorkerGraph graph(source.Get(), filter.Get(), sink.Get());
    graph.ConnectInput();
    LoadIntoFilter(params.Get(), plugin, static_cast<LONG>(layout.width), static_cast<LONG>(layout.height));
    graph.ConnectOutput();

    channel.SendReady(sizeof(void*) * 8, parameterCount, plugin.path);
    run_guard::SetActivity(L"processing frames");
    run_guard::SetStreaming(true);
    graph.Run();
    hr = graph.WaitForEnd();
    run_guard::SetStreaming(false);
    graph.Stop();
    if (FAILED(hr)) throw ToolError(ExitCode::Failed, L"the worker's graph stopped the stream: " + DescribeResult(hr));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Before the plug-in loads: nothing it prints may reach the replies.
    RequestChannel channel(TakeStandardOutputForFrames());
    g_channel = &channel;
    try {
        RunGuard guard(0);
        run_guard::SetEndReport(ReportEnd);
        RunWorker(channel, std::vector<std::wstring>(argv + 1, argv + argc));
        return 0;
    } catch (const ToolError& error) {
        EndWith(channel, error);
    } catch (const std::exception& error) {
        EndWith(channel, ToolError(ExitCode::Failed, FromUtf8(error.what())));
    }
}
