/*
 * SetPluginPath with the output connected: it asks the graph to reconnect
 * the output pin with the type it has. Seen on the downstream pin: a new
 * connection negotiates a new allocator. The answer is S_OK whatever the
 * graph says: also while paused, when the pins refuse to disconnect (Wine's
 * ReconnectEx then answers VFW_E_ALREADY_CONNECTED and leaves both ends as
 * they were), and with the filter in no graph at all.
 */
#include <cstring>

#include "filter_fixture.h"
#include "kit_capture_renderer.h"
#include "probe_log.h"

namespace filter_test {
namespace {

using kit_test::CCaptureRenderer;

class Reconnect : public FilterTest {};

bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype) &&
           IsEqualGUID(a.formattype, b.formattype) && a.lSampleSize == b.lSampleSize && a.cbFormat == b.cbFormat &&
           (a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

// The pin's connection type; `context` names the case in a failure.
CMediaType ConnectionType(IPin* pin, const std::string& context)
{
    AM_MEDIA_TYPE type = {};
    EXPECT_HR(S_OK, pin->ConnectionMediaType(&type)) << context;
    CMediaType owned(type);
    FreeMediaType(type);
    return owned;
}

TEST_F(Reconnect, SetPluginPathAsksTheGraphToReconnectTheOutput)
{
    enum class Where { Stopped, Paused, NoGraph };
    struct Case {
        const char* name;
        Where where;
        bool reconnected;
    } cases[] = {
        {"graph stopped", Where::Stopped, true},
        {"graph paused", Where::Paused, false},
        {"in no graph", Where::NoGraph, false},
    };
    orvane_test::ProbeLog log;
    for (const Case& c : cases) {
        const std::string context = c.name;
        log.Reset();
        HostFilter host = HostFilter::Create();
        ComPtr<IBaseFilter> source = PushSource({64, 48}, 2);
        ComPtr<IBaseFilter> rendererRef = kit_test::Hold(CCaptureRenderer::Create());
        CCaptureRenderer* renderer = static_cast<CCaptureRenderer*>(rendererRef.Get());
        ComPtr<IPin> rendererIn = kit_test::AsPin(renderer->Input());
        orvane_test::TestGraph graph;
        if (c.where == Where::NoGraph) {
            ComPtr<IPin> sourceOut = orvane_test::FindPin(source.Get(), PINDIR_OUTPUT);
            ASSERT_HR(S_OK, sourceOut->Connect(host.Input().Get(), nullptr)) << context;
            ASSERT_HR(S_OK, host.Output()->Connect(rendererIn.Get(), nullptr)) << context;
        } else {
            ASSERT_TRUE(ConnectInput(graph, source.Get(), host)) << context;
            ASSERT_HR(S_OK, graph.AddFilter(rendererRef.Get(), L"Renderer")) << context;
            ASSERT_HR(S_OK, graph.ConnectPins(host.Output().Get(), rendererIn.Get())) << context;
            ASSERT_HR(S_OK, graph.RemoveClock()) << context;
            if (c.where == Where::Paused) {
                ASSERT_TRUE(SUCCEEDED(graph.Pause())) << context;
            }
        }
        const CMediaType before = ConnectionType(host.Output().Get(), context);
        const size_t connections = renderer->m_notifiedAllocators.size();

        EXPECT_HR(S_OK, host.SetPath(ProbePath())) << context;
        // The plug-in is loaded whether or not the graph reconnects.
        PLUGMAINPROC entry = nullptr;
        EXPECT_HR(S_OK, host.params->GetPlugMainEntry(&entry)) << context;
        EXPECT_NE(nullptr, entry) << context;
        EXPECT_EQ(c.reconnected ? connections + 1 : connections, renderer->m_notifiedAllocators.size()) << context;
        // The output is connected to the same pin with the same type as before.
        ComPtr<IPin> peer;
        ASSERT_HR(S_OK, host.Output()->ConnectedTo(peer.Put())) << context;
        EXPECT_EQ(rendererIn.Get(), peer.Get()) << context;
        ASSERT_HR(S_OK, rendererIn->ConnectedTo(peer.Put())) << context;
        EXPECT_EQ(host.Output().Get(), peer.Get()) << context;
        EXPECT_TRUE(SameType(before, ConnectionType(host.Output().Get(), context))) << context;

        if (c.where == Where::NoGraph) {
            // Pins connected by hand are disconnected by hand, both ends.
            host.Output()->Disconnect();
            rendererIn->Disconnect();
            ComPtr<IPin> sourceOut = orvane_test::FindPin(source.Get(), PINDIR_OUTPUT);
            sourceOut->Disconnect();
            host.Input()->Disconnect();
        }
        graph.Stop();
    }
}

}  // namespace
}  // namespace filter_test
