// Connecting the pins: which types are tried in which order, what refuses a
// connection and with which code, disconnection, and reconnection through
// the graph, also only while stopped and with the graph locked.
#include <qedit.h>

#include "kit_chain.h"
#include "kit_fake_graph.h"
#include "kit_test_env.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

using orvane_test::ComPtr;

// A new chain for each test, with nothing connected yet. Build makes both links at once; tests
// that need to look or interfere in between call AddFilters, ConnectUpstream and
// ConnectDownstream, in that order.
class Connection : public KitTest {
protected:
    Chain m_chain;
};

TEST_F(Connection, ChainConnectsWithTheSourceTypeOnBothLinks)
{
    ASSERT_HR(S_OK, m_chain.Build());
    const CMediaType expected = Rgb24Type(320, 240);
    for (const ComPtr<IPin>& pin : {m_chain.TransformIn(), m_chain.TransformOut()}) {
        AM_MEDIA_TYPE type;
        ASSERT_HR(S_OK, pin->ConnectionMediaType(&type));
        EXPECT_TRUE(*AsMediaType(&type) == expected);
        // ConnectionMediaType fills the caller's struct with a copy whose format block the caller
        // has to free.
        FreeMediaType(type);
    }
    ComPtr<IPin> peer;
    ASSERT_HR(S_OK, m_chain.TransformIn()->ConnectedTo(peer.Put()));
    EXPECT_EQ(m_chain.SourceOut().Get(), peer.Get());
    ASSERT_HR(S_OK, m_chain.TransformOut()->ConnectedTo(peer.Put()));
    EXPECT_EQ(m_chain.RendererIn().Get(), peer.Get());
    // One CompleteConnect for each direction: both links were made at the first try, with none
    // broken and remade on the way.
    EXPECT_EQ(1, m_chain.transform->m_cCompleteConnect[PINDIR_INPUT]);
    EXPECT_EQ(1, m_chain.transform->m_cCompleteConnect[PINDIR_OUTPUT]);
}

TEST_F(Connection, InputRefusesTypesTheFilterRefuses)
{
    // The subtype is still the accepted RGB24; the format type is the one thing wrong with it.
    CMediaType videoInfo2 = Rgb24Type(320, 240);
    videoInfo2.SetFormatType(&FORMAT_VideoInfo2);
    const CMediaType rgb24 = Rgb24Type(320, 240), rgb32 = VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240);
    struct Case {
        const CMediaType* type;
        // With S_OK the filter's own check decides, as the first two cases show; another value is
        // the answer the filter gives for a type it would otherwise take.
        HRESULT filterAnswer;
        HRESULT result;
    } cases[] = {
        {&rgb32, S_OK, VFW_E_TYPE_NOT_ACCEPTED},       // the filter's own VFW_E_TYPE_NOT_ACCEPTED
        {&videoInfo2, S_OK, VFW_E_TYPE_NOT_ACCEPTED},  // E_INVALIDARG from the filter
        {&rgb24, E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},
        {&rgb24, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},    // success codes other than S_OK refuse too
        {&rgb24, E_OUTOFMEMORY, E_OUTOFMEMORY},        // any other failure comes back as it is
        {&rgb24, S_OK, S_OK},
    };
    ASSERT_HR(S_OK, m_chain.AddFilters());
    for (const Case& c : cases) {
        m_chain.transform->m_inputTypeAnswer = c.filterAnswer;
        // The pin is called directly, as a connecting output pin would call it. The accepted case
        // has to come last: once connected, the pin answers VFW_E_ALREADY_CONNECTED whatever the
        // type.
        EXPECT_HR(c.result, m_chain.TransformIn()->ReceiveConnection(m_chain.SourceOut().Get(), c.type))
            << (&c - cases);
        EXPECT_EQ(c.result == S_OK, m_chain.transform->Input()->IsConnected());
    }
    // ReceiveConnection connected our side alone and the source's pin knows nothing of it, so our
    // pin is let go by itself.
    m_chain.transform->Input()->Disconnect();
}

TEST_F(Connection, UpstreamOfferingNoAcceptableTypeIsRefused)
{
    m_chain.source->m_type = VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240);
    ASSERT_HR(S_OK, m_chain.AddFilters());
    EXPECT_HR(VFW_E_NO_ACCEPTABLE_TYPES, m_chain.ConnectUpstream());
    EXPECT_FALSE(m_chain.transform->Input()->IsConnected());
    // The refusal comes while types are tried, before the connection is completed, so
    // CompleteConnect has not been called.
    EXPECT_EQ(0, m_chain.transform->m_cCompleteConnect[PINDIR_INPUT]);
}

TEST_F(Connection, OutputRefusesToConnectBeforeTheInput)
{
    const CMediaType rgb24 = Rgb24Type(320, 240);
    ASSERT_HR(S_OK, m_chain.AddFilters());
    // A type given, or one the downstream pin offers, reaches CheckConnect.
    EXPECT_HR(E_UNEXPECTED, m_chain.ConnectDownstream(&rgb24));
    // E_UNEXPECTED comes back as it is and does not turn into VFW_E_NO_ACCEPTABLE_TYPES, with the
    // type given by the caller as with the one the renderer offers.
    m_chain.renderer->m_offeredTypes.push_back(rgb24);
    EXPECT_HR(E_UNEXPECTED, m_chain.ConnectDownstream());
    // With no candidate at all nothing is tried.
    m_chain.renderer->m_offeredTypes.clear();
    EXPECT_HR(VFW_E_NO_ACCEPTABLE_TYPES, m_chain.ConnectDownstream());
    EXPECT_FALSE(m_chain.transform->Output()->IsConnected());
    // With its input unconnected the filter is not even asked for an output type, which is why
    // clearing the renderer's list leaves no candidate.
    EXPECT_TRUE(m_chain.transform->m_getMediaTypeInputs.empty());
}

TEST_F(Connection, OutputFailsWithNoAcceptableTypesWhenDownstreamTakesNone)
{
    // Wine's Sample Grabber, told to take RGB32 only, refuses our RGB24.
    ASSERT_HR(S_OK, m_chain.AddFilters());
    // The input comes first: without it the output would refuse with E_UNEXPECTED and the
    // grabber's types would not matter.
    ASSERT_HR(S_OK, m_chain.ConnectUpstream());
    ComPtr<IBaseFilter> grabber;
    ASSERT_HR(S_OK, m_chain.graph.AddFilter(CLSID_SampleGrabber, L"Grabber", &grabber));
    ComPtr<ISampleGrabber> control;
    ASSERT_HR(S_OK, grabber.As(IID_ISampleGrabber, &control));
    // Major type and subtype are set and the rest stays zero, so the grabber is told nothing about
    // size or format.
    AM_MEDIA_TYPE rgb32 = {};
    rgb32.majortype = MEDIATYPE_Video;
    rgb32.subtype = MEDIASUBTYPE_RGB32;
    ASSERT_HR(S_OK, control->SetMediaType(&rgb32));
    ComPtr<IPin> grabberIn = orvane_test::FindPin(grabber.Get(), PINDIR_INPUT);
    EXPECT_HR(VFW_E_NO_ACCEPTABLE_TYPES, m_chain.graph.ConnectPins(m_chain.TransformOut().Get(), grabberIn.Get()));
    EXPECT_FALSE(m_chain.transform->Output()->IsConnected());
    EXPECT_EQ(0, m_chain.transform->m_cCompleteConnect[PINDIR_OUTPUT]);
}

// In the first case the renderer offers RGB24 at 640x480, which the filter takes, so our own list
// is not consulted. In the second it offers RGB32, which is refused, and the connection falls back
// to our 320x240 RGB24.
TEST_F(Connection, DownstreamTypesAreTriedBeforeOurs)
{
    const CMediaType big = Rgb24Type(640, 480), rgb32 = VideoType(MEDIASUBTYPE_RGB32, 32, 640, 480);
    struct Case {
        const CMediaType* offered;
        const CMediaType expected;
        // Whether the filter was asked for its own output types, seen from its record of those
        // calls.
        bool askedOurs;
    } cases[] = {{&big, big, false}, {&rgb32, Rgb24Type(320, 240), true}};
    for (const Case& c : cases) {
        Chain chain;
        chain.renderer->m_offeredTypes.push_back(*c.offered);
        ASSERT_HR(S_OK, chain.AddFilters());
        ASSERT_HR(S_OK, chain.ConnectUpstream());
        ASSERT_HR(S_OK, chain.ConnectDownstream());
        EXPECT_TRUE(chain.transform->Output()->CurrentMediaType() == c.expected) << (&c - cases);
        EXPECT_EQ(c.askedOurs, !chain.transform->m_getMediaTypeInputs.empty()) << (&c - cases);
        // The renderer's list is read in both cases, also where nothing on it can be used.
        EXPECT_FALSE(chain.renderer->m_queriedPositions.empty());
    }
}

TEST_F(Connection, GivenTypeIsTriedAloneOrFiltersTheCandidates)
{
    const CMediaType big = Rgb24Type(640, 480);
    CMediaType rgb24Only;  // names a subtype but leaves the format open
    rgb24Only.SetType(&MEDIATYPE_Video);
    rgb24Only.SetSubtype(&MEDIASUBTYPE_RGB24);
    // RGB32 stands first so that the partial type below has something to filter out before it
    // reaches the 640x480 RGB24.
    m_chain.renderer->m_offeredTypes = {VideoType(MEDIASUBTYPE_RGB32, 32, 640, 480), big};
    ASSERT_HR(S_OK, m_chain.AddFilters());
    ASSERT_HR(S_OK, m_chain.ConnectUpstream());

    ASSERT_HR(S_OK, m_chain.ConnectDownstream(&big));
    EXPECT_TRUE(m_chain.renderer->m_queriedPositions.empty()) << "a complete type is tried alone";
    EXPECT_TRUE(m_chain.transform->m_getMediaTypeInputs.empty());
    // Disconnect lets go of one end, so both pins are called before the link can be made a second
    // time.
    ASSERT_HR(S_OK, m_chain.TransformOut()->Disconnect());
    ASSERT_HR(S_OK, m_chain.RendererIn()->Disconnect());

    // The partial type is not connected with as it stands but compared with the candidates. RGB32
    // fails on the subtype and the 640x480 RGB24 matches. Our own 320x240 type would match too,
    // but the renderer's types come first.
    ASSERT_HR(S_OK, m_chain.ConnectDownstream(&rgb24Only));
    EXPECT_TRUE(m_chain.transform->Output()->CurrentMediaType() == big);
}

TEST_F(Connection, ConnectedPinsRefuseASecondConnection)
{
    ASSERT_HR(S_OK, m_chain.Build());
    // The type is the one both links already use, so the existing connection is the one reason
    // left to refuse.
    const CMediaType rgb24 = Rgb24Type(320, 240);
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, m_chain.TransformIn()->ReceiveConnection(m_chain.SourceOut().Get(), &rgb24));
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, m_chain.TransformOut()->Connect(m_chain.RendererIn().Get(), &rgb24));
}

TEST_F(Connection, PinsOfOneDirectionDoNotConnect)
{
    ASSERT_HR(S_OK, m_chain.AddFilters());
    const CMediaType rgb24 = Rgb24Type(320, 240);
    // Two input pins. The type is a good one, so the direction alone decides.
    EXPECT_HR(VFW_E_INVALID_DIRECTION,
              m_chain.TransformIn()->ReceiveConnection(m_chain.RendererIn().Get(), &rgb24));
    // Null arguments answer E_POINTER, a missing type in ReceiveConnection as well as a missing
    // peer in Connect.
    EXPECT_HR(E_POINTER, m_chain.TransformIn()->ReceiveConnection(m_chain.SourceOut().Get(), nullptr));
    EXPECT_HR(E_POINTER, m_chain.TransformOut()->Connect(nullptr, nullptr));
}

TEST_F(Connection, DisconnectOnlyWhenStoppedAndOnce)
{
    ASSERT_HR(S_OK, m_chain.Build());
    // Pause may answer S_FALSE while the change is still under way, so success is tested rather
    // than S_OK.
    ASSERT_TRUE(SUCCEEDED(m_chain.graph.Pause()));
    const CMediaType rgb24 = Rgb24Type(320, 240);
    for (const ComPtr<IPin>& pin : {m_chain.TransformIn(), m_chain.TransformOut()}) {
        EXPECT_HR(VFW_E_NOT_STOPPED, pin->Disconnect());
        EXPECT_TRUE(m_chain.transform->Input()->IsConnected());
    }
    ASSERT_HR(S_OK, m_chain.graph.Stop());

    ASSERT_HR(S_OK, m_chain.TransformOut()->Disconnect());
    // A second Disconnect is no error but answers S_FALSE, and BreakConnect is not called again:
    // the count below stays at 1.
    EXPECT_HR(S_FALSE, m_chain.TransformOut()->Disconnect());
    EXPECT_EQ(1, m_chain.transform->m_cBreakConnect[PINDIR_OUTPUT]);
    ComPtr<IPin> peer;
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_chain.TransformOut()->ConnectedTo(peer.Put()));
    // The connection type stays with the pin after it lets go.
    EXPECT_TRUE(m_chain.transform->Output()->CurrentMediaType() == rgb24);
    // The renderer's end is let go as well, so that the refusal below comes from the paused filter
    // and not from a pin still connected. Our input stays connected for the same reason.
    ASSERT_HR(S_OK, m_chain.RendererIn()->Disconnect());

    // A pin that is not stopped does not start a connection either.
    ASSERT_HR(S_OK, m_chain.transform->Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, m_chain.TransformOut()->Connect(m_chain.RendererIn().Get(), nullptr));
    ASSERT_HR(S_OK, m_chain.transform->Stop());
}

// Dynamic reconnection: a pin that says it can reconnect while active makes a
// connection, from either side, while its filter is paused. Disconnect waits
// for the stop all the same, as in the base classes (such a pin lets go with
// DisconnectInternal).
TEST_F(Connection, PinThatReconnectsWhenActiveConnectsWhilePaused)
{
    // Nothing is in the graph here: the transform alone is paused, while the source and the
    // renderer stay stopped.
    const CMediaType rgb24 = Rgb24Type(320, 240);
    CTransformInputPin* input = m_chain.transform->Input();
    CTransformOutputPin* output = m_chain.transform->Output();
    EXPECT_FALSE(input->CanReconnectWhenActive());
    EXPECT_FALSE(output->CanReconnectWhenActive());
    ASSERT_HR(S_OK, m_chain.transform->Pause());

    EXPECT_HR(VFW_E_NOT_STOPPED, m_chain.TransformIn()->ReceiveConnection(m_chain.SourceOut().Get(), &rgb24));
    // The same call is made before and after the setting, so the setting is what turns the refusal
    // into a connection.
    input->SetReconnectWhenActive(true);
    EXPECT_TRUE(input->CanReconnectWhenActive());
    EXPECT_HR(S_OK, m_chain.TransformIn()->ReceiveConnection(m_chain.SourceOut().Get(), &rgb24));

    // The setting belongs to one pin: the input's does not help the output, which still refuses.
    // The input has to be connected by now, or the output would be refused for that instead.
    EXPECT_HR(VFW_E_NOT_STOPPED, m_chain.TransformOut()->Connect(m_chain.RendererIn().Get(), nullptr));
    output->SetReconnectWhenActive(true);
    EXPECT_HR(S_OK, m_chain.TransformOut()->Connect(m_chain.RendererIn().Get(), nullptr));
    EXPECT_TRUE(input->IsConnected() && output->IsConnected());

    // Both pins still have the setting on, and it makes no difference to Disconnect.
    for (const ComPtr<IPin>& pin : {m_chain.TransformIn(), m_chain.TransformOut()}) {
        EXPECT_HR(VFW_E_NOT_STOPPED, pin->Disconnect());
    }
    ASSERT_HR(S_OK, m_chain.transform->Stop());
}

TEST_F(Connection, ReconnectPinGoesThroughTheGraph)
{
    ASSERT_HR(S_OK, m_chain.Build());
    const CMediaType rgb24 = Rgb24Type(320, 240);
    IPin* output = m_chain.transform->Output();
    // ReconnectPin hands the request to the graph the filter has joined, so this needs the chain
    // built in a real graph.
    ASSERT_HR(S_OK, m_chain.transform->ReconnectPin(output, &rgb24));
    // Wine's ReconnectEx breaks and remakes the link at once.
    EXPECT_EQ(1, m_chain.transform->m_cBreakConnect[PINDIR_OUTPUT]);
    // One completion from Build and one from the reconnection make 2, against a single break.
    EXPECT_EQ(2, m_chain.transform->m_cCompleteConnect[PINDIR_OUTPUT]);
    EXPECT_TRUE(m_chain.transform->Output()->IsConnected());

    // Not stopped, our pins refuse to let go (VFW_E_NOT_STOPPED), so the
    // graph's new connection finds the link still in place (Wine answers
    // VFW_E_ALREADY_CONNECTED); the link is left as it was.
    ASSERT_TRUE(SUCCEEDED(m_chain.graph.Pause()));
    // The failure code is the graph's and not ours, so the test asks for a failure and not for a
    // particular code.
    EXPECT_TRUE(FAILED(m_chain.transform->ReconnectPin(output, &rgb24)));
    ASSERT_HR(S_OK, m_chain.graph.Stop());
    // Still 1, from the reconnection made while stopped: the paused attempt broke nothing.
    EXPECT_EQ(1, m_chain.transform->m_cBreakConnect[PINDIR_OUTPUT]);
    ComPtr<IPin> peer;
    ASSERT_HR(S_OK, m_chain.TransformOut()->ConnectedTo(peer.Put()));
    EXPECT_EQ(m_chain.RendererIn().Get(), peer.Get());
}

TEST_F(Connection, ReconnectPinOutsideAGraphOrWithAnOlderGraph)
{
    const CMediaType rgb24 = Rgb24Type(320, 240);
    IPin* output = m_chain.transform->Output();
    // The filter has not joined a graph yet, so there is nothing to ask. The output is not
    // connected either, here or below: ReconnectPin passes the request on without checking that.
    EXPECT_HR(E_NOINTERFACE, m_chain.transform->ReconnectPin(output, &rgb24));

    // A graph without IFilterGraph2 is asked to Reconnect.
    CFakeGraph* graph = CFakeGraph::Create();
    ASSERT_HR(S_OK, m_chain.transform->JoinFilterGraph(graph, L"t"));
    EXPECT_HR(S_OK, m_chain.transform->ReconnectPin(output, &rgb24));
    ASSERT_EQ(1u, graph->m_reconnected.size());
    EXPECT_EQ(output, graph->m_reconnected[0]);
    // The filter leaves the graph before the test releases it, because a filter keeps its graph
    // without holding a reference.
    ASSERT_HR(S_OK, m_chain.transform->JoinFilterGraph(nullptr, nullptr));
    static_cast<IFilterGraph*>(graph)->Release();
}

TEST_F(Connection, ReconnectPinWhenStoppedAsksOnlyWhenTheLinkCanBeMadeAgain)
{
    // Where the filter stands when asked: linked in Wine's graph, in that graph with its output
    // unconnected, linked but in no graph, or linked in a fake graph that cannot be locked.
    enum class Setting { WineGraph, UpstreamOnly, NoGraph, GraphWithoutLock };
    struct Case {
        const char* name;
        Setting setting;
        bool paused;       // the filter is paused when asked
        // S_OK when the reconnection was asked for and S_FALSE when it was left alone, which is an
        // ordinary answer and not a failure.
        HRESULT expected;  // ReconnectPinWhenStopped's answer
        // Wine's graph really breaks and remakes the link, so a stopped filter there shows 1
        // break. The fake graph merely records the request: the same success there shows 0 breaks
        // and 1 entry in m_reconnected.
        LONG breaks;       // the output's connection broken (and made again)
        size_t reconnectRequests;  // Reconnect calls the lock-less graph saw
    } cases[] = {
        {"stopped in Wine's graph", Setting::WineGraph, false, S_OK, 1, 0},
        {"paused in Wine's graph", Setting::WineGraph, true, S_FALSE, 0, 0},
        {"output not connected", Setting::UpstreamOnly, false, S_FALSE, 0, 0},
        {"in no graph", Setting::NoGraph, false, S_FALSE, 0, 0},
        // A graph without IGraphConfig cannot be locked for the reconnection;
        // the filter's own state is still checked.
        {"stopped in a graph without IGraphConfig", Setting::GraphWithoutLock, false, S_OK, 0, 1},
        {"paused in a graph without IGraphConfig", Setting::GraphWithoutLock, true, S_FALSE, 0, 0},
    };
    for (const Case& c : cases) {
        // A new chain for each case, so that no link, state or count carries over to the next.
        Chain chain;
        CFakeGraph* fake = nullptr;
        switch (c.setting) {
        case Setting::WineGraph: ASSERT_HR(S_OK, chain.Build()) << c.name; break;
        case Setting::UpstreamOnly:
            ASSERT_HR(S_OK, chain.AddFilters()) << c.name;
            ASSERT_HR(S_OK, chain.ConnectUpstream()) << c.name;
            break;
        case Setting::NoGraph: ASSERT_HR(S_OK, chain.ConnectWithoutGraph()) << c.name; break;
        case Setting::GraphWithoutLock:
            ASSERT_HR(S_OK, chain.ConnectWithoutGraph()) << c.name;
            fake = CFakeGraph::Create();
            ASSERT_HR(S_OK, chain.transform->JoinFilterGraph(fake, L"t")) << c.name;
            break;
        }
        if (c.paused) {
            // Wine's graph pauses its filters together; in the other settings no graph can do it,
            // so the transform is paused by itself.
            ASSERT_TRUE(SUCCEEDED(c.setting == Setting::WineGraph ? chain.graph.Pause() : chain.transform->Pause()))
                << c.name;
        }
        // Counting from here leaves out any break made while the chain was being set up.
        const LONG breaksBefore = chain.transform->m_cBreakConnect[PINDIR_OUTPUT];

        EXPECT_HR(c.expected, chain.transform->ReconnectPinWhenStopped(chain.transform->Output())) << c.name;
        EXPECT_EQ(c.breaks, chain.transform->m_cBreakConnect[PINDIR_OUTPUT] - breaksBefore) << c.name;
        if (fake) {
            EXPECT_EQ(c.reconnectRequests, fake->m_reconnected.size()) << c.name;
        }
        // Whatever was asked, a link that was there is there afterwards.
        if (c.setting != Setting::UpstreamOnly) {
            ComPtr<IPin> peer;
            EXPECT_HR(S_OK, chain.TransformOut()->ConnectedTo(peer.Put())) << c.name;
            EXPECT_EQ(chain.RendererIn().Get(), peer.Get()) << c.name;
        }

        // Outside Wine's graph the filter was paused by hand and is stopped by hand, before it
        // leaves the fake graph and that graph is released.
        if (c.paused && c.setting != Setting::WineGraph) chain.transform->Stop();
        if (fake) {
            chain.transform->JoinFilterGraph(nullptr, nullptr);
            static_cast<IFilterGraph*>(fake)->Release();
        }
    }
    // A null pin gets the same S_FALSE as an output that is not connected, rather than E_POINTER.
    EXPECT_HR(S_FALSE, m_chain.transform->ReconnectPinWhenStopped(nullptr)) << "no pin";
}

}  // namespace
}  // namespace kit_test
