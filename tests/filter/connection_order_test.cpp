/*
 * The orders in which users connect the filter and choose its plug-in, in
 * Wine's graph: a plug-in set before the output is connected, or on a filter
 * in no graph at all (a graph editor's order: insert, choose, connect), or
 * before the input is connected again with another frame size, processes
 * every frame of the clip, as one set on a connected filter does. The probe's
 * record shows each frame call reaching an instance made for the clip's frame
 * size, and no call into an instance that is not live.
 */
#include <evcode.h>

#include "case_name.h"
#include "filter_fixture.h"
#include "graph_capture.h"
#include "graph_clip.h"

namespace filter_test {
namespace {

using orvane_test::StepFailed;

constexpr uint8_t kXor = 0x5A;
constexpr uint32_t kFrames = 3;

enum class Order {
    ConnectedFirst,       // both pins connected, then the plug-in set
    BetweenInputOutput,   // input connected, plug-in set, output connected
    InNoGraph,            // plug-in set on a filter in no graph, then connected
    InputReconnected,     // input connected at another size, plug-in set, input connected anew
};

struct OrderCase {
    const char* name;
    Order order;
    orvane_test::FrameFormat format;
};

const OrderCase kOrders[] = {
    {"set_when_connected", Order::ConnectedFirst, {64, 48}},
    {"set_between_input_and_output", Order::BetweenInputOutput, {64, 48}},
    {"set_between_input_and_output_padded_top_down", Order::BetweenInputOutput, {33, -24}},
    {"set_in_no_graph", Order::InNoGraph, {64, 48}},
    {"set_in_no_graph_padded", Order::InNoGraph, {33, 24}},
    {"input_reconnected_with_another_size", Order::InputReconnected, {33, 24}},
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConnectionOrder : public FilterTest, public ::testing::WithParamInterface<OrderCase> {};

// Builds push source -> filter -> capture in the case's order, setting the
// probe as the plug-in on the way.
::testing::AssertionResult Build(const OrderCase& c, const HostFilter& host, orvane_test::TestGraph& graph,
                                 orvane_test::CaptureSink& sink, ComPtr<IBaseFilter>& source)
{
    source = PushSource(c.format, kFrames);
    HRESULT hr = S_OK;
    auto setPlugin = [&](Order when) {
        if (c.order == when && SUCCEEDED(hr)) hr = host.SetPath(ProbePath());
        return SUCCEEDED(hr);
    };
    if (!setPlugin(Order::InNoGraph)) return StepFailed("setting the plug-in", hr);

    hr = graph.Create();
    if (FAILED(hr)) return StepFailed("creating the graph", hr);
    if (c.order == Order::InputReconnected) {
        // First another source, of another frame size; the plug-in is set
        // while it is connected, then the source goes.
        ComPtr<IBaseFilter> first = PushSource({16, 16}, kFrames);
        hr = graph.AddFilter(first.Get(), L"First source");
        if (SUCCEEDED(hr)) hr = graph.AddFilter(host.filter.Get(), L"Orvane");
        if (SUCCEEDED(hr)) hr = graph.Connect(first.Get(), host.filter.Get());
        if (FAILED(hr)) return StepFailed("connecting the first source", hr);
        if (!setPlugin(Order::InputReconnected)) return StepFailed("setting the plug-in", hr);
        hr = graph.RemoveFilter(first.Get());
        if (FAILED(hr)) return StepFailed("removing the first source", hr);
    } else {
        hr = graph.AddFilter(host.filter.Get(), L"Orvane");
        if (FAILED(hr)) return StepFailed("adding the filter", hr);
    }
    hr = graph.AddFilter(source.Get(), L"Push Source");
    if (SUCCEEDED(hr)) hr = graph.Connect(source.Get(), host.filter.Get());
    if (FAILED(hr)) return StepFailed("connecting the source to the filter", hr);
    if (!setPlugin(Order::BetweenInputOutput)) return StepFailed("setting the plug-in", hr);
    hr = sink.Attach(graph, host.filter.Get());
    if (FAILED(hr)) return StepFailed("connecting the filter to the capture", hr);
    if (!setPlugin(Order::ConnectedFirst)) return StepFailed("setting the plug-in", hr);
    hr = graph.RemoveClock();
    if (FAILED(hr)) return StepFailed("removing the clock", hr);
    return ::testing::AssertionSuccess();
}

TEST_P(ConnectionOrder, EveryFrameIsProcessedByAnInstanceForTheClip)
{
    const OrderCase& c = GetParam();
    orvane_test::ProbeLog log;
    ProbeXorsFrames(log, kXor);
    std::vector<orvane_test::CapturedSample> samples;
    {
        HostFilter host = HostFilter::Create();
        orvane_test::CaptureSink sink;
        ComPtr<IBaseFilter> source;
        orvane_test::TestGraph graph;
        ASSERT_TRUE(Build(c, host, graph, sink, source));
        orvane_test::GraphEvent ending;
        ASSERT_TRUE(orvane_test::RunToEnd(graph, sink, &ending));
        EXPECT_EQ(EC_COMPLETE, ending.code);
        samples = sink.Samples();
    }
    EXPECT_TRUE(ProbeXoredEveryFrame(c.format, kXor, samples, log.Calls(), kFrames));
}

INSTANTIATE_TEST_SUITE_P(Orders, ConnectionOrder, ::testing::ValuesIn(kOrders), orvane_test::CaseName());

}  // namespace
}  // namespace filter_test
