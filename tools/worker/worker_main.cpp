/*
 * orvane-worker: the frame worker, one process for each effect instance of
 * orvane.so, which starts it through `bin/orvane worker`, or takes one that
 * bin/orvane apply started for it before ffmpeg made the instance (either
 * way the front end finds the plug-in, picks this program's bitness from
 * the DLL and prepares Wine):
 *
 *   orvane-worker PLUGIN-AS-GIVEN PLUGIN-FILE
 *
 * It hosts the Orvane filter as any host application does, created as
 * orvane.exe creates it and reached only through include/orvane.h, in a
 * graph of its own filters: frame source -> Orvane filter -> frame sink
 * (worker_filters.h). The plug-in is probed, and the filter made, before
 * the first request, which may come much later: Start gives the frame size
 * and the frames file, and the plug-in is loaded for that size as `orvane
 * apply` loads it; then every Frame request of orvane.so runs through the
 * graph, and parameter requests take effect before the next frame
 * (protocol/frame_protocol.h).
 *
 * Every way the run can fail ends with one Failed reply and the process's
 * exit code for it (orvane's codes, tool_error.h): a failure while setting
 * up or streaming, a malformed request, and a crash or a plug-in that ends
 * the process (the run guard and its watch of the plug-in, which name the
 * FreeFrame call and the fault). The end of the requests is the normal end,
 * before Start too: the graph is stopped and the worker exits 0. Nothing
 * but the replies reaches standard output: the plug-in's own prints go to
 * stderr.
 */
#include "tools/host/console.h"
#include "tools/host/filter_factory.h"
#include "tools/host/plugin_loading.h"
#include "tools/host/plugin_watch.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"
#include "tools/host/utf8.h"
#include "tools/worker/frames_file.h"
#include "tools/worker/request_channel.h"
#include "tools/worker/request_handler.h"
#include "tools/worker/worker_filters.h"
#include "tools/worker/worker_graph.h"

#include <orvane.h>

#include <cwchar>
#include <exception>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using orvane_protocol::FrameLayout;

namespace {

RequestChannel* g_channel = nullptr;  // for the run guard's end report

// The run guard ends the process (a crash): orvane.so hears it as a Failed reply.
void ReportEnd(const run_guard::EndReport& end)
{
    if (!g_channel) return;
    const wchar_t* line = end.line;
    if (std::wcsncmp(line, L"orvane: ", 8) == 0) line += 8;
    const uint32_t code = static_cast<uint32_t>(end.code);
    g_channel->SendFailedNow(code, orvane_protocol::FailureKindOfExitCode(code), end.call, end.fault, line);
}

uint32_t Dimension(uint32_t value, const wchar_t* what)
{
    if (value == 0 || value > 0x7FFF)
        throw ToolError(ExitCode::Usage, std::wstring(L"the frame ") + what + L" " + std::to_wstring(value) +
                                             L" is no size");
    return value;
}

void RunWorker(RequestChannel& channel, const std::vector<std::wstring>& args)
{
    if (args.size() != 2)
        throw ToolError(ExitCode::Usage,
                        L"usage: orvane-worker PLUGIN-AS-GIVEN PLUGIN-FILE (orvane.so starts it through bin/orvane "
                        L"worker)");
    const PluginFile plugin{args[0], args[1]};

    // In the order they must outlive each other: the probe holds the library
    // until the filter has let it go, the factory (the module) outlives the
    // filter, and the graph goes first.
    ComApartment com;
    PluginProbe probe(plugin);
    // From here on every call into the plug-in is on record, and it cannot end the process itself.
    WatchPlugin(GetModuleHandleW(plugin.path.c_str()));
    probe.RequireRunnable();
    std::vector<ParameterInfo> parameters = probe.Parameters(false);
    const uint32_t parameterCount = static_cast<uint32_t>(parameters.size());
    FilterFactory factory;
    ComPtr<IBaseFilter> filter = factory.Create();
    ComPtr<IPluginParams> params = FilterFactory::PluginParamsOf(filter.Get());

    orvane_protocol::Message start;
    if (!channel.Next(&start)) return;  // the instance ended before its first frame
    if (start.type != orvane_protocol::MessageType::Start)
        throw ToolError(ExitCode::Failed, L"orvane.so sent a request before the frame size");
    FrameLayout layout;
    if (!orvane_protocol::LayoutFor(Dimension(start.width, L"width"), Dimension(start.height, L"height"), &layout))
        throw ToolError(ExitCode::Usage, L"frames of " + std::to_wstring(start.width) + L" x " +
                                             std::to_wstring(start.height) + L" do not fit a frames file");
    FramesFile frames(FromUtf8(start.text), layout);
    RequestHandler requests(channel, params.Get(), std::move(parameters));
    SinkArrivals arrivals;
    ComPtr<IBaseFilter> source = CreateFrameSource(layout, frames.Input(), &requests, &arrivals);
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
    const HRESULT hr = graph.WaitForEnd();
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
        channel.EndWith(error);
    } catch (const std::exception& error) {
        channel.EndWith(ToolError(ExitCode::Failed, FromUtf8(error.what())));
    }
}
