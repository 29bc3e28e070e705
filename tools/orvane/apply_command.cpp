/*
 * orvane apply: checks everything that can be checked before work starts
 * (INPUT, OUTPUT, the plug-in, the parameter indexes), builds the graph,
 * loads the plug-in for the frame size, sets the parameters, streams every
 * frame into a temporary AVI beside OUTPUT and renames it when complete.
 *
 * Objects are declared in the order they must outlive each other, also when
 * a failure unwinds them: the temporary file outlives the writer, the writer
 * outlives the graph (whose destruction stops the streaming that writes),
 * the module (factory) outlives the filter.
 */
#include "command_line.h"

#include "avi_writer.h"
#include "com_apartment.h"
#include "console.h"
#include "effect_graph.h"
#include "filter_factory.h"
#include "frame_sink.h"
#include "full_path.h"
#include "output_file.h"
#include "plugin_loading.h"
#include "plugin_parameters.h"
#include "progress.h"
#include "tool_error.h"

#include <memory>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kPollMilliseconds = 50;  // how often progress is looked at while frames flow

// The full path of INPUT; ToolError(InputUnreadable) unless it is a file we may read.
std::wstring ReadableInput(const std::wstring& input)
{
    const std::wstring path = FullPath(input, ExitCode::InputUnreadable, L"INPUT");
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw ToolError(ExitCode::InputUnreadable, L"INPUT " + path + L" does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ToolError(ExitCode::InputUnreadable, L"INPUT " + path + L" is a folder");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw ToolError(ExitCode::InputUnreadable,
                        L"cannot read INPUT " + path + L": " + DescribeLastError(GetLastError()));
    CloseHandle(file);
    return path;
}

void SetPluginPath(IPluginParams* filter, const PluginFile& plugin)
{
    ComPtr<IPluginPath> path_interface;
    HRESULT hr = filter->QueryInterface(IID_IPluginPath, reinterpret_cast<void**>(path_interface.GetAddressOf()));
    if (FAILED(hr))
        throw ToolError(ExitCode::FilterUnavailable, L"the Orvane filter has no IPluginPath: " + DescribeResult(hr));
    PluginPath path = {};
    plugin.ansi_path.copy(path.szPath, sizeof path.szPath - 1);
    path_interface->SetPluginPath(path);
}

}  // namespace

void RunApply(const ApplyOptions& options)
{
    const std::wstring input = ReadableInput(options.input);
    OutputFile output(options.output, options.force);
    const PluginFile plugin = ResolvePluginFile(options.plugin);

    ComApartment com;
    FilterFactory factory;
    ComPtr<IPluginParams> filter = CreateFilterWithPlugin(factory, plugin);
    CheckParameterIndexes(filter.Get(), options.parameters);
    ComPtr<IBaseFilter> filter_object;
    HRESULT hr = filter.As(&filter_object);
    if (FAILED(hr))
        throw ToolError(ExitCode::FilterUnavailable, L"the Orvane filter has no IBaseFilter: " + DescribeResult(hr));

    std::unique_ptr<AviWriter> writer;  // before the graph, so it goes after the graph has stopped
    auto graph = std::make_unique<EffectGraph>(input, filter_object.Get());
    const BITMAPINFOHEADER& format = graph->FrameFormat();
    // The filter now knows the frame size. SetPluginPath stores the path and
    // loads the plug-in for it, with nothing to reconnect yet; LoadPlugin
    // first, because only its answer tells whether the plug-in instantiated.
    LoadPluginForFrames(filter.Get(), plugin, format.biWidth, format.biHeight < 0 ? -format.biHeight : format.biHeight);
    SetPluginPath(filter.Get(), plugin);
    SetParameters(filter.Get(), options.parameters);

    writer = std::make_unique<AviWriter>(output.TemporaryPath(), format, FrameRateFromDuration(graph->FrameDuration()));
    ComPtr<FrameSink> sink = FrameSink::Create(writer.get());
    graph->ConnectSink(sink.Get());

    const LONGLONG expected_frames = graph->ExpectedFrames();
    Progress progress(options.quiet, expected_frames);
    graph->Run();
    while (!graph->WaitForEnd(kPollMilliseconds) && !sink->Failed()) progress.Update(writer->FramesWritten());
    graph->Stop();
    if (sink->Failed()) throw ToolError(sink->FailureCode(), sink->FailureMessage());

    // The graph lets go of INPUT (which may be OUTPUT under --force) before the rename.
    graph.reset();
    filter_object.Reset();
    filter.Reset();
    const LONG frames = writer->FramesWritten();
    writer->Close();
    output.Commit();
    progress.Finish(frames, output.Path());
    if (expected_frames > 0 && frames != expected_frames && !options.quiet)
        Write(OutputStream::Err, L"orvane: warning: INPUT announced " + std::to_wstring(expected_frames) +
                                     L" frames; " + std::to_wstring(frames) + L" arrived\n");
}
