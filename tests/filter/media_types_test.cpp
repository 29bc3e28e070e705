/*
 * Media types and buffers through the filter's real pins: what the input
 * accepts, the one type the output offers once the input is connected (and
 * nothing before), refused upstream types, and the output's buffer request
 * with the filter's answer to an allocator that grants too little.
 */
#include <cstring>

#include "filter_fixture.h"
#include "kit_capture_renderer.h"
#include "kit_test_allocator.h"
#include "kit_video_types.h"

namespace filter_test {
namespace {

using kit_test::CCaptureRenderer;
using kit_test::CTestAllocator;
using kit_test::Rgb24Type;
using kit_test::VideoType;

class MediaTypes : public FilterTest {};

CMediaType WithFormatType(CMediaType type, const GUID& formatType)
{
    type.SetFormatType(&formatType);
    return type;
}

CMediaType WithMajorType(CMediaType type, const GUID& majorType)
{
    type.SetType(&majorType);
    return type;
}

CMediaType WithFormatLength(CMediaType type, ULONG length)
{
    type.ReallocFormatBuffer(length);
    return type;
}

TEST_F(MediaTypes, InputAcceptsRgb24VideoInfoOnly)
{
    struct Case {
        const char* name;
        CMediaType type;
        HRESULT accepted;
    } cases[] = {
        {"RGB24 bottom-up", Rgb24Type(320, 240), S_OK},
        {"RGB24 top-down", Rgb24Type(320, -240), S_OK},
        {"VideoInfo2 format", WithFormatType(Rgb24Type(320, 240), FORMAT_VideoInfo2), S_FALSE},
        {"RGB32 subtype", VideoType(MEDIASUBTYPE_RGB32, 24, 320, 240), S_FALSE},
        {"RGB24 subtype of 32 bits", VideoType(MEDIASUBTYPE_RGB24, 32, 320, 240), S_FALSE},
        {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 16, 320, 240), S_FALSE},
        {"not video", WithMajorType(Rgb24Type(320, 240), MEDIATYPE_Stream), S_FALSE},
        // Only the BITMAPINFOHEADER's first 40 bytes of a VIDEOINFOHEADER.
        {"short format block", WithFormatLength(Rgb24Type(320, 240), sizeof(BITMAPINFOHEADER)), S_FALSE},
        // No frame size can be derived from a negative width.
        {"negative width", Rgb24Type(-320, 240), S_FALSE},
    };
    HostFilter host = HostFilter::Create();
    ComPtr<IPin> input = host.Input();
    for (const Case& c : cases) {
        const std::string context = c.name;
        EXPECT_HR(c.accepted, input->QueryAccept(&c.type)) << context;
    }
}

TEST_F(MediaTypes, OutputOffersAndTakesNothingWhileTheInputIsFree)
{
    HostFilter host = HostFilter::Create();
    ComPtr<IPin> output = host.Output();
    EXPECT_TRUE(EnumeratedTypes(output.Get()).empty());
    const CMediaType rgb24 = Rgb24Type(320, 240);
    EXPECT_HR(S_FALSE, output->QueryAccept(&rgb24));

    ComPtr<IBaseFilter> rendererRef = kit_test::Hold(CCaptureRenderer::Create());
    CCaptureRenderer* renderer = static_cast<CCaptureRenderer*>(rendererRef.Get());
    // A type to try even without a type given, so the refusal is the output's own.
    renderer->m_offeredTypes.push_back(rgb24);
    orvane_test::TestGraph graph;
    ASSERT_HR(S_OK, graph.Create());
    ASSERT_HR(S_OK, graph.AddFilter(host.filter.Get(), L"Orvane"));
    ASSERT_HR(S_OK, graph.AddFilter(rendererRef.Get(), L"Renderer"));
    // Refused for any type, given or offered downstream.
    EXPECT_HR(E_UNEXPECTED, graph.ConnectPins(output.Get(), kit_test::AsPin(renderer->Input()).Get()));
    EXPECT_HR(E_UNEXPECTED, graph.ConnectPins(output.Get(), kit_test::AsPin(renderer->Input()).Get(), &rgb24));
    EXPECT_TRUE(renderer->m_notifiedAllocators.empty());
}

TEST_F(MediaTypes, OutputProposesOneTypeBuiltFromTheInput)
{
    struct Case {
        const char* name;
        orvane_test::FrameFormat format;
        BOOL fixedSize;
        ULONG sampleSize;
        DWORD imageSize;
        DWORD bitRate;  // bits per second at the input's 333333 units a frame
    } cases[] = {
        {"bottom-up 320x240", {320, 240}, TRUE, 230400, 230400, 55296055},
        {"top-down 320x240", {320, -240}, TRUE, 230400, 230400, 55296055},
        // Rows padded from 963 to 964 bytes; the sample size counts pixels only.
        {"padded rows 321x240", {321, 240}, TRUE, 231120, 231360, 55526455},
        // No sample size: not fixed, and lSampleSize as the enumerator set it.
        {"width 0", {0, 240}, FALSE, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string context = c.name;
        HostFilter host = HostFilter::Create();
        orvane_test::TestGraph graph;
        ComPtr<IBaseFilter> source = PushSource(c.format, 1);
        ASSERT_TRUE(ConnectInput(graph, source.Get(), host)) << context;

        const std::vector<CMediaType> types = EnumeratedTypes(host.Output().Get());
        ASSERT_EQ(1u, types.size()) << context;
        const AM_MEDIA_TYPE& type = types[0];
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, type.majortype)) << context;
        EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, type.subtype)) << context;
        EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type.formattype)) << context;
        EXPECT_EQ(c.fixedSize, type.bFixedSizeSamples) << context;
        EXPECT_EQ(c.sampleSize, type.lSampleSize) << context;
        EXPECT_EQ(FALSE, type.bTemporalCompression) << context;
        ASSERT_EQ(88u, type.cbFormat) << context;

        VIDEOINFOHEADER expected;
        std::memset(&expected, 0, sizeof expected);
        expected.dwBitRate = c.bitRate;
        expected.AvgTimePerFrame = kit_test::kFrameTime;
        expected.bmiHeader.biSize = 40;
        expected.bmiHeader.biWidth = c.format.width;
        expected.bmiHeader.biHeight = c.format.height;
        expected.bmiHeader.biPlanes = 1;
        expected.bmiHeader.biBitCount = 24;
        expected.bmiHeader.biCompression = BI_RGB;
        expected.bmiHeader.biSizeImage = c.imageSize;
        // All 88 bytes, the rectangles and the rates included.
        EXPECT_EQ(0, std::memcmp(&expected, type.pbFormat, sizeof expected)) << context;
        EXPECT_EQ(c.bitRate, kit_test::VideoHeader(type)->dwBitRate) << context;
        EXPECT_EQ(c.imageSize, kit_test::VideoHeader(type)->bmiHeader.biSizeImage) << context;
        // The output takes its own proposal.
        EXPECT_HR(S_OK, host.Output()->QueryAccept(&type)) << context;
    }
}

TEST_F(MediaTypes, UpstreamOfferingOnlyRefusedTypesDoesNotConnect)
{
    const CMediaType refused[] = {
        WithFormatType(Rgb24Type(320, 240), FORMAT_VideoInfo2),
        VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240),
        VideoType(MEDIASUBTYPE_YUY2, 16, 320, 240),
    };
    for (const CMediaType& type : refused) {
        const std::string context = "refused type " + std::to_string(&type - refused);
        HostFilter host = HostFilter::Create();
        kit_test::CTestSource* source = nullptr;
        ComPtr<IBaseFilter> sourceRef = PushSource({320, 240}, 1, &source);
        source->m_type = type;
        ComPtr<IPin> sourceOut = kit_test::AsPin(source->Output());
        ComPtr<IPin> input = host.Input();
        // The input's own answer to that type...
        EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, input->ReceiveConnection(sourceOut.Get(), &type)) << context;
        // ...so a connection in the graph fails and leaves both pins free.
        orvane_test::TestGraph graph;
        ASSERT_HR(S_OK, graph.Create()) << context;
        ASSERT_HR(S_OK, graph.AddFilter(sourceRef.Get(), L"Push Source")) << context;
        ASSERT_HR(S_OK, graph.AddFilter(host.filter.Get(), L"Orvane")) << context;
        EXPECT_TRUE(FAILED(graph.ConnectPins(sourceOut.Get(), input.Get()))) << context;
        ComPtr<IPin> peer;
        EXPECT_HR(VFW_E_NOT_CONNECTED, input->ConnectedTo(peer.Put())) << context;
        EXPECT_HR(VFW_E_NOT_CONNECTED, sourceOut->ConnectedTo(peer.Put())) << context;
    }
}

// Takes over the one reference CTestAllocator::Create handed out.
ComPtr<IMemAllocator> HoldAllocator(CTestAllocator* allocator)
{
    EXPECT_NE(nullptr, allocator);
    return ComPtr<IMemAllocator>::Adopt(allocator);
}

// The push source, the filter and the capture renderer in one graph, the
// renderer handing out `allocator` as its own.
struct AllocatorChain {
    explicit AllocatorChain(const orvane_test::FrameFormat& format, CTestAllocator* allocator)
        : sourceRef(PushSource(format, 1)), rendererRef(kit_test::Hold(CCaptureRenderer::Create()))
    {
        renderer = static_cast<CCaptureRenderer*>(rendererRef.Get());
        renderer->OfferAllocator(allocator);
    }
    HRESULT ConnectOutput(const HostFilter& host)
    {
        if (!ConnectInput(graph, sourceRef.Get(), host)) return E_FAIL;
        HRESULT hr = graph.AddFilter(rendererRef.Get(), L"Renderer");
        if (FAILED(hr)) return hr;
        return graph.ConnectPins(host.Output().Get(), kit_test::AsPin(renderer->Input()).Get());
    }

    ComPtr<IBaseFilter> sourceRef;
    ComPtr<IBaseFilter> rendererRef;
    CCaptureRenderer* renderer;
    orvane_test::TestGraph graph;
};

// One frame, and the 64 bytes of slack plug-ins may touch after it.
TEST_F(MediaTypes, OutputAsksForOneBufferOfOneFrameAndTheSlack)
{
    struct Case {
        const char* name;
        orvane_test::FrameFormat format;
        long bufferSize;
    } cases[] = {
        {"bottom-up 320x240", {320, 240}, 230400 + 64},
        {"top-down 320x240", {320, -240}, 230400 + 64},
        {"padded rows 321x240", {321, 240}, 231360 + 64},
    };
    for (const Case& c : cases) {
        const std::string context = c.name;
        CTestAllocator* allocator = CTestAllocator::Create();
        ComPtr<IMemAllocator> allocatorRef = HoldAllocator(allocator);
        HostFilter host = HostFilter::Create();
        AllocatorChain chain(c.format, allocator);
        ASSERT_HR(S_OK, chain.ConnectOutput(host)) << context;
        ASSERT_EQ(1u, allocator->m_requests.size()) << context;
        const ALLOCATOR_PROPERTIES& request = allocator->m_requests[0];
        EXPECT_EQ(1, request.cBuffers) << context;
        EXPECT_EQ(c.bufferSize, request.cbBuffer) << context;
        EXPECT_EQ(1, request.cbAlign) << context;
        EXPECT_EQ(0, request.cbPrefix) << context;
        // Granted in full: the downstream allocator is the one used.
        ASSERT_FALSE(chain.renderer->m_notifiedAllocators.empty()) << context;
        EXPECT_EQ(static_cast<IMemAllocator*>(allocator), chain.renderer->m_notifiedAllocators.back()) << context;
    }
}

TEST_F(MediaTypes, AllocatorGrantingTooLittleIsRefused)
{
    const long frame = 230400, buffer = frame + 64;
    struct Case {
        const char* name;
        long maxBuffers;
        long maxBufferSize;
        HRESULT setProperties;
        HRESULT answer;
    } cases[] = {
        {"granted in full", 1000, 0x7fffffff, S_OK, S_OK},
        {"no buffer", 0, 0x7fffffff, S_OK, E_FAIL},
        {"one byte short", 1000, buffer - 1, S_OK, E_FAIL},
        {"the frame without the slack", 1000, frame, S_OK, E_FAIL},
        {"refused", 1000, 0x7fffffff, VFW_E_BADALIGN, VFW_E_BADALIGN},
    };
    for (const Case& c : cases) {
        const std::string context = c.name;
        CTestAllocator* allocator = CTestAllocator::Create();
        ComPtr<IMemAllocator> allocatorRef = HoldAllocator(allocator);
        allocator->m_maxBuffers = c.maxBuffers;
        allocator->m_maxBufferSize = c.maxBufferSize;
        allocator->m_setPropertiesResult = c.setProperties;
        {
            HostFilter host = HostFilter::Create();
            // The filter's own answer, called as the output pin calls it.
            ALLOCATOR_PROPERTIES request = {7, 5, 4, 0};
            ALLOCATOR_PROPERTIES before = request;
            EXPECT_HR(E_UNEXPECTED, host.object->DecideBufferSize(allocator, &request)) << context;
            EXPECT_EQ(0, std::memcmp(&before, &request, sizeof request))
                << context << ": untouched while the input is free";

            orvane_test::TestGraph graph;
            ComPtr<IBaseFilter> source = PushSource({320, 240}, 1);
            ASSERT_TRUE(ConnectInput(graph, source.Get(), host)) << context;
            EXPECT_HR(c.answer, host.object->DecideBufferSize(allocator, &request)) << context;
            // One buffer of one frame and the slack asked for; alignment and prefix as given.
            EXPECT_EQ(1, request.cBuffers) << context;
            EXPECT_EQ(buffer, request.cbBuffer) << context;
            EXPECT_EQ(4, request.cbAlign) << context;
            EXPECT_EQ(0, request.cbPrefix) << context;

            // In a connection, a short downstream allocator makes the output
            // fall back to its own, which grants the frame and the slack.
            AllocatorChain chain({320, 240}, allocator);
            HostFilter connected = HostFilter::Create();
            EXPECT_HR(S_OK, chain.ConnectOutput(connected)) << context;
            ASSERT_FALSE(chain.renderer->m_notifiedAllocators.empty()) << context;
            EXPECT_EQ(c.answer == S_OK, chain.renderer->m_notifiedAllocators.back() == allocator) << context;
        }
    }
}

}  // namespace
}  // namespace filter_test
