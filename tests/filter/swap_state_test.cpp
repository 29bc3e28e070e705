/*
 * A plug-in replacement whose reconnection meets a state change. SetPluginPath
 * on a stopped filter asks the graph to reconnect the output; the graph does
 * that by disconnecting both ends and connecting them again. Here a state
 * change or a seek on the test's thread lands between the two, every time:
 * once the downstream pin has let go, it holds the graph's reconnection open
 * until the test's call has come back (or, when the graph holds that call
 * back until the reconnection is done, for kHoldMs). Whatever lands there,
 * the output ends up connected to the same pin, the seek is honoured, and the
 * run delivers every frame and ends with EC_COMPLETE.
 */
#include <evcode.h>

#include <mutex>
#include <ostream>

#include "case_name.h"
#include "com_init.h"
#include "filter_fixture.h"
#include "kit_capture_renderer.h"
#include "kit_video_types.h"
#include "test_lock.h"
#include "test_thread.h"

namespace filter_test {
namespace {

using kit_test::CCaptureRenderer;
using kit_test::CTestSource;

// How long the downstream pin holds the reconnection open at most, for a
// graph that makes the state change wait for it; on such a graph each case
// takes this long, and passes.
constexpr DWORD kHoldMs = 250;

constexpr uint32_t kFrames = 12;
const orvane_test::FrameFormat kFormat = {64, 48};

enum class Landing { Run, Pause, Seek };

struct LandingCase {
    const char* name;
    Landing landing;  // the call that lands inside the reconnection
    uint32_t first;   // the first frame the run delivers
};

void PrintTo(const LandingCase& c, std::ostream* out)
{
    *out << c.name;
}

class SwapDuringStateChange : public FilterTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(SwapDuringStateChange, ReconnectionMeetingAStateChangeLeavesTheGraphWhole)
{
    const LandingCase& c = GetParam();
    HostFilter host = HostFilter::Create();
    CTestSource* source = nullptr;
    ComPtr<IBaseFilter> sourceRef = PushSource(kFormat, kFrames, &source);
    ComPtr<IBaseFilter> rendererRef = kit_test::Hold(CCaptureRenderer::Create());
    CCaptureRenderer* renderer = static_cast<CCaptureRenderer*>(rendererRef.Get());
    ComPtr<IPin> rendererIn = kit_test::AsPin(renderer->Input());
    orvane_test::TestGraph graph;
    ASSERT_TRUE(ConnectInput(graph, sourceRef.Get(), host)) << c.name;
    ASSERT_HR(S_OK, graph.AddFilter(rendererRef.Get(), L"Renderer")) << c.name;
    ASSERT_HR(S_OK, graph.ConnectPins(host.Output().Get(), rendererIn.Get())) << c.name;
    ASSERT_HR(S_OK, graph.RemoveClock()) << c.name;

    orvane_test::TestLock lock;
    orvane_test::TestCondition changed;
    bool armed = true, reconnecting = false, swapped = false, landed = false;
    renderer->m_onDisconnected = [&] {
        std::lock_guard<orvane_test::TestLock> hold(lock);
        if (!armed) return;
        armed = false;
        reconnecting = true;
        changed.NotifyAll();
        changed.Wait(lock, kHoldMs, [&] { return landed; });
    };

    orvane_test::TestThread swapper([&] {
        orvane_test::ComInit com;
        host.SetPath(ProbePath());
        std::lock_guard<orvane_test::TestLock> hold(lock);
        swapped = true;
        changed.NotifyAll();
    });
    {
        std::lock_guard<orvane_test::TestLock> hold(lock);
        changed.Wait(lock, orvane_test::kGraphTimeoutMs, [&] { return reconnecting || swapped; });
    }
    EXPECT_TRUE(reconnecting) << c.name << ": the stopped filter's output was not reconnected";

    const LONGLONG duration = kFrames * kit_test::kFrameTime;
    HRESULT hrLanding = S_OK;
    switch (c.landing) {
    case Landing::Run: hrLanding = graph.Run(); break;
    case Landing::Pause: hrLanding = graph.Pause(); break;
    case Landing::Seek: hrLanding = graph.SetPositions(c.first * kit_test::kFrameTime, duration); break;
    }
    {
        std::lock_guard<orvane_test::TestLock> hold(lock);
        landed = true;
        changed.NotifyAll();
    }
    swapper.Join();
    renderer->m_onDisconnected = nullptr;
    EXPECT_TRUE(SUCCEEDED(hrLanding)) << c.name << ": the call that met the reconnection answered "
                                      << HexResult(hrLanding);

    ComPtr<IPin> peer;
    ASSERT_HR(S_OK, host.Output()->ConnectedTo(peer.Put())) << c.name << ": the output was left unconnected";
    EXPECT_EQ(rendererIn.Get(), peer.Get()) << c.name;
    ASSERT_HR(S_OK, rendererIn->ConnectedTo(peer.Put())) << c.name;
    EXPECT_EQ(host.Output().Get(), peer.Get()) << c.name;

    if (c.landing != Landing::Run) {
        ASSERT_TRUE(SUCCEEDED(graph.Run())) << c.name;
    }
    orvane_test::GraphEvent ending;
    ASSERT_HR(S_OK, graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending)) << c.name << ": the run never ended";
    EXPECT_EQ(EC_COMPLETE, ending.code) << c.name << ": ended with " << HexResult(static_cast<HRESULT>(ending.param1));
    FILTER_STATE state = State_Stopped;
    EXPECT_HR(S_OK, host.filter->GetState(0, &state)) << c.name;
    EXPECT_EQ(State_Running, state) << c.name << ": the filter's state while the graph runs";
    ASSERT_HR(S_OK, graph.Stop()) << c.name;

    const std::vector<orvane_test::CapturedSample> samples = renderer->Samples();
    ASSERT_EQ(kFrames - c.first, samples.size()) << c.name;
    for (uint32_t i = 0; i < samples.size(); ++i) {
        EXPECT_TRUE(orvane_test::IsPatternFrame(kFormat, c.first + i, samples[i].bytes.data(), samples[i].bytes.size()))
            << c.name << ": sample " << i;
        EXPECT_EQ(i * kit_test::kFrameTime, samples[i].start) << c.name << ": sample " << i;
    }
}

const LandingCase kLandingCases[] = {
    {"run", Landing::Run, 0},
    {"pause", Landing::Pause, 0},
    {"seek", Landing::Seek, 5},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwapDuringStateChange, ::testing::ValuesIn(kLandingCases), orvane_test::CaseName());

}  // namespace
}  // namespace filter_test
