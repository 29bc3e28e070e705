/*
 * Streams for the filter's graph tests: a clip of known-pixel RGB24 frames
 * from either of two sources, through the filter under test (or straight on),
 * into the Sample Grabber capture and the Null Renderer of Wine's graph.
 *
 *  - an AVI file the test writes (25 frames a second), played by File Source
 *    (Async) -> AVI Splitter (on Wine always bottom-up, see graph_clip.h);
 *  - the kit's push source, for top-down frames the splitter cannot give.
 *
 *   StreamGraph graph;
 *   ASSERT_TRUE(graph.Build(kCase, host.filter.Get()));
 *   ASSERT_TRUE(graph.RunToEnd(&ending));
 *   std::vector<CapturedSample> samples = graph.Sink().Samples();
 */
#ifndef ORVANE_TESTS_WINDOWS_FILTER_STREAM_RUN_H
#define ORVANE_TESTS_WINDOWS_FILTER_STREAM_RUN_H

#include <memory>
#include <ostream>

#include "frames.h"
#include "graph_capture.h"
#include "graph_clip.h"
#include "graph_manager.h"
#include "kit_test_source.h"

namespace filter_test {

enum class SourceKind { AviFile, PushSource };

// AVI clips play at 25 frames a second: whole frame durations of 400000 units.
constexpr uint32_t kAviFramesPerSecond = 25;
constexpr REFERENCE_TIME kAviFrameTime = 10000000 / kAviFramesPerSecond;

struct StreamCase {
    const char* name;
    SourceKind source;
    orvane_test::FrameFormat format;
    uint32_t frames;
};

inline void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamGraph {
public:
    // Source -> filter (when given) -> Sample Grabber -> Null Renderer, every
    // pin connected and no reference clock; the graph is left stopped.
    ::testing::AssertionResult Build(const StreamCase& c, IBaseFilter* filter);
    // Runs until the stream ends (the ending in *ending), then stops.
    ::testing::AssertionResult RunToEnd(orvane_test::GraphEvent* ending);

    orvane_test::TestGraph& Graph();
    orvane_test::CaptureSink& Sink();
    // The push source's C++ object, for its settings; null for an AVI file.
    kit_test::CTestSource* PushSourceFilter() const { return m_pushSource; }

private:
    std::unique_ptr<orvane_test::ClipGraph> m_clip;
    // The push source's graph; declared after the source so it goes first.
    orvane_test::ComPtr<IBaseFilter> m_source;
    kit_test::CTestSource* m_pushSource = nullptr;
    orvane_test::CaptureSink m_sink;
    orvane_test::TestGraph m_graph;
};

}  // namespace filter_test

#endif
