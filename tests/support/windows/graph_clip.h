/*
 * Playing an AVI file through the platform's own filters:
 *   File Source (Async) -> AVI Splitter -> [filter under test] -> Sample Grabber -> Null Renderer
 * with no reference clock, capturing every sample that reaches the grabber.
 *
 *   ASSERT_TRUE(WriteAvi(path, PatternClip({320, 240}, 10, 25)));
 *   ClipRun run;
 *   ASSERT_TRUE(RunClip(path, filter.Get(), &run));     // filter may be null
 *   EXPECT_EQ(EC_COMPLETE, run.ending.code);
 *   const FrameFormat file{320, 240};
 *   EXPECT_TRUE(FrameBytesEqual(SplitterFormat(file), 0, SplitterFrame(file, 0), run.samples[0].bytes));
 *
 * Or step by step, to seek, pause or look at the pins in between:
 *   ClipGraph clip;
 *   ASSERT_TRUE(clip.Build(path, filter.Get()));
 *   ASSERT_HR(S_OK, clip.Graph().SetPositions(start, stop));
 *   GraphEvent ending;
 *   ASSERT_TRUE(clip.RunToEnd(&ending));
 *
 * Wine's AVI Splitter (it plays files through GStreamer) differs from the
 * Windows one, which delivers each frame chunk as the file holds it, in the
 * file's own type. Wine's always delivers bottom-up frames (biHeight > 0),
 * turning a top-down file's rows around, and writes zeros into the padding
 * at the end of each row. SplitterFormat and SplitterFrame say what to expect
 * on either platform; tests of top-down frames need a source of their own.
 * Wine's splitter also connects with bFixedSizeSamples FALSE and sets the
 * media times to the time stamps.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_CLIP_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_CLIP_H

#include "com_ptr.h"
#include "frames.h"
#include "graph_capture.h"
#include "graph_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane_test {

// The frame format of the samples the platform's AVI Splitter delivers from a
// file of file_format: the same on Windows, bottom-up (|height|) on Wine.
FrameFormat SplitterFormat(const FrameFormat& file_format);

// Frame `frame` of PatternClip(file_format, ...) as the platform's AVI Splitter
// delivers it: MakeFrame(file_format, frame) on Windows; on Wine the same
// picture bottom-up with zero padding bytes.
std::vector<uint8_t> SplitterFrame(const FrameFormat& file_format, uint32_t frame);

// "<step> failed with 0x80004005": what a harness step that failed answers.
::testing::AssertionResult StepFailed(const std::string& step, HRESULT hr);

// The end of every test chain: filter_under_test (when given) added as
// filter_name and connected after `upstream` (upstream_name in messages), the
// capture sink attached after the last of them, and the clock removed.
::testing::AssertionResult FinishChain(TestGraph& graph, IBaseFilter* upstream, const char* upstream_name,
                                       IBaseFilter* filter_under_test, const wchar_t* filter_name, CaptureSink* sink);

// Runs `graph` until an event ends the stream (EC_COMPLETE, or an error such
// as EC_ERRORABORT, handed back in *ending), then stops it. Fails when Run
// fails or no ending comes within timeout_ms (saying how many samples `sink`
// had captured by then).
::testing::AssertionResult RunToEnd(TestGraph& graph, const CaptureSink& sink, GraphEvent* ending,
                                    DWORD timeout_ms = kGraphTimeoutMs);

class ClipGraph {
public:
    // Creates the graph, adds and connects the chain for the AVI file at path
    // (filter_under_test may be null: the splitter then feeds the grabber), and
    // removes the clock. On failure, names the step and its HRESULT.
    ::testing::AssertionResult Build(const std::string& path, IBaseFilter* filter_under_test = nullptr,
                                     const wchar_t* filter_name = L"Filter under test");

    // orvane_test::RunToEnd of this clip's graph.
    ::testing::AssertionResult RunToEnd(GraphEvent* ending, DWORD timeout_ms = kGraphTimeoutMs)
    {
        return orvane_test::RunToEnd(m_graph, m_sink, ending, timeout_ms);
    }

    TestGraph& Graph() { return m_graph; }
    CaptureSink& Sink() { return m_sink; }
    IBaseFilter* Source() const { return m_source.Get(); }
    IBaseFilter* Splitter() const { return m_splitter.Get(); }

private:
    TestGraph m_graph;
    CaptureSink m_sink;
    ComPtr<IBaseFilter> m_source;
    ComPtr<IBaseFilter> m_splitter;
};

// What RunClip saw.
struct ClipRun {
    GraphEvent ending;                    // the event that ended the stream
    std::vector<CapturedSample> samples;  // every sample the grabber passed, in order
    CMediaType type;                      // the type the grabber's input connected with
    std::vector<GraphEvent> events;       // every event read, the ending included
};

// Builds the chain for path, runs it to the end, stops it and fills *run.
::testing::AssertionResult RunClip(const std::string& path, IBaseFilter* filter_under_test, ClipRun* run,
                                   DWORD timeout_ms = kGraphTimeoutMs);

}  // namespace orvane_test

#endif
