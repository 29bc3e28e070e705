/*
 * The kit's capture renderer ends a stream as a renderer does, in Wine's
 * graph behind the kit's push source: an end of stream that comes while it
 * runs is EC_COMPLETE at once; one that comes while it is paused (a push
 * source streams as soon as it pauses) is EC_COMPLETE only once it runs, a
 * stop in between drops it, and a pause and run at the end of the stream
 * completes again (the graph counts completions afresh at each Run).
 */
#include <evcode.h>

#include <ostream>

#include "case_name.h"
#include "graph_manager.h"
#include "kit_capture_renderer.h"
#include "kit_direct_chain.h"
#include "kit_test_env.h"
#include "kit_test_source.h"

namespace kit_test {
namespace {

enum class Before { Run, RunThenPause, Pause, PauseThenStop };

struct EndCase {
    const char* name;
    Before before;  // what the graph does before the stream has ended
    LONG completions;  // EC_COMPLETE events once the stream has ended
    LONG completionsAfterRun;  // and after the graph then runs again
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

// Counts EC_COMPLETE among the events the graph has queued, without waiting.
LONG QueuedCompletions(orvane_test::TestGraph& graph)
{
    LONG completions = 0;
    orvane_test::GraphEvent event;
    while (SUCCEEDED(graph.NextEvent(0, &event)))
        if (event.code == EC_COMPLETE) ++completions;
    return completions;
}

class CaptureRendererEnd : public KitTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CaptureRendererEnd, CompletesOnlyWhileRunning)
{
    const EndCase& c = GetParam();
    DirectChain chain({16, 16}, 3);
    ASSERT_TRUE(chain.Build()) << c.name;
    CTestSource* const source = chain.source;
    CCaptureRenderer* const renderer = chain.renderer;
    orvane_test::TestGraph& graph = chain.graph;

    if (c.before == Before::Run || c.before == Before::RunThenPause) {
        ASSERT_TRUE(SUCCEEDED(graph.Run())) << c.name;
        orvane_test::GraphEvent ending;
        ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending)) << c.name;
        EXPECT_EQ(EC_COMPLETE, ending.code) << c.name;
        EXPECT_EQ(c.completions, 1 + QueuedCompletions(graph)) << c.name;
        if (c.before == Before::RunThenPause) {
            ASSERT_TRUE(SUCCEEDED(graph.Pause())) << c.name;
            ASSERT_TRUE(SUCCEEDED(graph.Run())) << c.name;
            ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending)) << c.name;
            EXPECT_EQ(EC_COMPLETE, ending.code) << c.name;
            EXPECT_EQ(c.completionsAfterRun, 1 + QueuedCompletions(graph)) << c.name;
        }
    } else {
        ASSERT_TRUE(SUCCEEDED(graph.Pause())) << c.name;
        ASSERT_TRUE(source->WaitUntilDone(orvane_test::kGraphTimeoutMs)) << c.name;
        ASSERT_EQ(1, renderer->m_cEndOfStream) << c.name << ": the end of stream came while paused";
        EXPECT_EQ(c.completions, QueuedCompletions(graph)) << c.name;
        if (c.before == Before::PauseThenStop) {
            // The next run is a stream of its own: one end, one completion.
            ASSERT_HR(S_OK, graph.Stop()) << c.name;
        }
        ASSERT_TRUE(SUCCEEDED(graph.Run())) << c.name;
        orvane_test::GraphEvent ending;
        ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending)) << c.name;
        EXPECT_EQ(EC_COMPLETE, ending.code) << c.name;
        EXPECT_EQ(c.completionsAfterRun, 1 + QueuedCompletions(graph)) << c.name;
    }
    ASSERT_HR(S_OK, graph.Stop()) << c.name;
}

const EndCase kEndCases[] = {
    {"while_running", Before::Run, 1, 0},
    {"while_running_then_paused_and_run", Before::RunThenPause, 1, 1},
    {"while_paused_then_run", Before::Pause, 0, 1},
    {"while_paused_then_stopped", Before::PauseThenStop, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CaptureRendererEnd, ::testing::ValuesIn(kEndCases), orvane_test::CaseName());

}  // namespace
}  // namespace kit_test
