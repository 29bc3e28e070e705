/*
 * ClipGraph and RunClip: an AVI file played through File Source (Async) and
 * the AVI Splitter into the capture sink.
 */
#include "graph_clip.h"

#include <uuids.h>

#include <algorithm>

#include "hresult_checks.h"
#include "wide_text.h"

namespace orvane_test {

::testing::AssertionResult StepFailed(const std::string& step, HRESULT hr)
{
    // HexResult puts the code into the message, so a failed test shows which step broke and with
    // which HRESULT.
    return ::testing::AssertionFailure() << step << " failed with " << HexResult(hr);
}

::testing::AssertionResult FinishChain(TestGraph& graph, IBaseFilter* upstream, const char* upstream_name,
                                       IBaseFilter* filter_under_test, const wchar_t* filter_name, CaptureSink* sink)
{
    // last is the tail of the chain so far. It stays at upstream when no filter is under test, so
    // the grabber then connects straight to upstream.
    IBaseFilter* last = upstream;
    if (filter_under_test) {
        HRESULT hr = graph.AddFilter(filter_under_test, filter_name);
        if (FAILED(hr)) return StepFailed("adding the filter under test", hr);
        hr = graph.Connect(upstream, filter_under_test);
        if (FAILED(hr)) return StepFailed(std::string("connecting ") + upstream_name + " to the filter under test", hr);
        last = filter_under_test;
    }
    // Attach takes the first free output pin of last, so the filter under test must be in the
    // graph and connected before this.
    HRESULT hr = sink->Attach(graph, last);
    if (FAILED(hr)) return StepFailed("attaching Sample Grabber and Null Renderer", hr);
    hr = graph.RemoveClock();
    if (FAILED(hr)) return StepFailed("removing the reference clock", hr);
    return ::testing::AssertionSuccess();
}

FrameFormat SplitterFormat(const FrameFormat& file_format)
{
    if (!RunningOnWine()) return file_format;
    // Only the sign of the height changes: a top-down file of {320, -240} is expected as {320,
    // 240}.
    return FrameFormat{file_format.width, static_cast<int32_t>(RowCount(file_format))};
}

std::vector<uint8_t> SplitterFrame(const FrameFormat& file_format, uint32_t frame)
{
    if (!RunningOnWine()) return MakeFrame(file_format, frame);
    const FrameFormat delivered = SplitterFormat(file_format);
    // Drawing the frame again in the delivered format gives the bottom-up row order directly, so
    // no rows need to be swapped here.
    std::vector<uint8_t> bytes = MakeFrame(delivered, frame);
    const uint32_t stride = RowStride(delivered.width), pixel_bytes = 3u * static_cast<uint32_t>(delivered.width);
    // Clears only the tail of each row, from the last pixel byte up to the stride. A width of 321
    // has 963 pixel bytes, so zeros start at offset 963 of the row. Where the stride equals
    // pixel_bytes the range is empty and nothing changes.
    for (uint32_t row = 0; row < RowCount(delivered); ++row)
        std::fill(bytes.begin() + row * stride + pixel_bytes, bytes.begin() + (row + 1) * stride, uint8_t{0});
    return bytes;
}

::testing::AssertionResult ClipGraph::Build(const std::string& path, IBaseFilter* filter_under_test,
                                            const wchar_t* filter_name)
{
    HRESULT hr = m_graph.Create();
    if (FAILED(hr)) return StepFailed("creating the filter graph manager", hr);

    hr = m_graph.AddFilter(CLSID_AsyncReader, L"File Source (Async)", &m_source);
    if (FAILED(hr)) return StepFailed("adding File Source (Async)", hr);
    ComPtr<IFileSourceFilter> file;
    hr = m_source.As(IID_IFileSourceFilter, &file);
    // The file must be loaded before the source is connected, because the async reader has no
    // output pin until it has a file. The null media type leaves the filter to work out the type
    // itself.
    if (SUCCEEDED(hr)) hr = file->Load(Wide(path).c_str(), nullptr);
    if (FAILED(hr)) return StepFailed("loading " + path, hr);

    hr = m_graph.AddFilter(CLSID_AviSplitter, L"AVI Splitter", &m_splitter);
    if (FAILED(hr)) return StepFailed("adding AVI Splitter", hr);
    // The splitter creates its output pins when its input connects and it has parsed the file, so
    // FinishChain can find a free output only after this step.
    hr = m_graph.Connect(m_source.Get(), m_splitter.Get());
    if (FAILED(hr)) return StepFailed("connecting File Source (Async) to AVI Splitter", hr);

    return FinishChain(m_graph, m_splitter.Get(), "AVI Splitter", filter_under_test, filter_name, &m_sink);
}

::testing::AssertionResult RunToEnd(TestGraph& graph, const CaptureSink& sink, GraphEvent* ending, DWORD timeout_ms)
{
    HRESULT hr = graph.Run();
    if (FAILED(hr)) return StepFailed("running the graph", hr);
    hr = graph.WaitForEnd(timeout_ms, ending);
    // Stops before hr is looked at, so a timeout, a failed event read and a normal ending all
    // leave the graph stopped.
    graph.Stop();
    if (hr == E_ABORT)
        return ::testing::AssertionFailure() << "no end of stream within " << timeout_ms << " ms, "
                                             << sink.Count() << " samples captured";
    if (FAILED(hr)) return StepFailed("reading graph events", hr);
    // Success means only that some ending event arrived. An EC_ERRORABORT also gets here, so
    // callers must check ending->code.
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RunClip(const std::string& path, IBaseFilter* filter_under_test, ClipRun* run,
                                   DWORD timeout_ms)
{
    // The graph lives only as long as this call, so whatever the caller needs is copied into *run.
    ClipGraph clip;
    ::testing::AssertionResult built = clip.Build(path, filter_under_test);
    if (!built) return built;
    HRESULT hr = clip.Sink().ConnectedType(&run->type);
    if (FAILED(hr)) return StepFailed("reading the grabber's connected type", hr);
    ::testing::AssertionResult ran = clip.RunToEnd(&run->ending, timeout_ms);
    // On this path run->type is already set, but samples and events have not been filled.
    if (!ran) return ran;
    run->samples = clip.Sink().Samples();
    run->events = clip.Graph().Events();
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test
