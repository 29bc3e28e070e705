// Seeking through the filter: the output pin's IMediaSeeking and
// IMediaPosition answer with the upstream pin's answers, so the graph finds
// the duration and seeks through the filter.
#include <string>

#include "avi_file.h"
#include "graph_clip.h"
#include "kit_avi_chain.h"
#include "kit_chain.h"
#include "kit_test_env.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

using orvane_test::GraphEvent;

// Frames are numbered from 0, so the last is 9 and ClipFrameTime(kFrames) is the end of the clip.
constexpr uint32_t kFrames = 10;

class Seeking : public KitTest {
protected:
    const orvane_test::FrameFormat m_format{320, 240};
    std::string m_path = TestClipPath();
    AviChain m_chain;

    void SetUp() override
    {
        // The clip must be on disk before Build is given its path.
        ASSERT_TRUE(orvane_test::WriteAvi(m_path, orvane_test::PatternClip(m_format, kFrames)));
        ASSERT_HR(S_OK, m_chain.Build(m_path));
    }
    ComPtr<IPin> SplitterOut() const { return orvane_test::FindPin(m_chain.Splitter(), PINDIR_OUTPUT); }
    ComPtr<IPin> TransformOut() const { return ComPtr<IPin>(m_chain.transform->Output()); }
};

TEST_F(Seeking, GraphFindsTheDurationThroughTheFilter)
{
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, m_chain.graph.GetDuration(&duration));
    EXPECT_EQ(ClipFrameTime(kFrames), duration);
}

// Puts the same questions to both pins and compares code and value, so the test needs no fixed
// answers and also holds where the upstream pin refuses a call.
TEST_F(Seeking, OutputPinAnswersAsTheUpstreamPin)
{
    ComPtr<IMediaSeeking> ours, theirs;
    ASSERT_HR(S_OK, TransformOut().As(IID_IMediaSeeking, &ours));
    ASSERT_HR(S_OK, SplitterOut().As(IID_IMediaSeeking, &theirs));
    struct Answer {
        HRESULT hr;
        LONGLONG value;
    };
    // Runs one getter and reduces its answer to a result and a number, so that ten methods with
    // different outputs can be compared in one loop.
    auto ask = [](IMediaSeeking* s, int what) -> Answer {
        LONGLONG value = 0, other = 0;
        DWORD caps = 0;
        GUID format = GUID_NULL;
        double rate = 0;
        switch (what) {
        // The parts of a braced list are evaluated from left to right, so the getter has filled
        // value before it is copied into the Answer. The other cases rely on this too.
        case 0: return {s->GetDuration(&value), value};
        case 1: return {s->GetStopPosition(&value), value};
        case 2: return {s->GetCurrentPosition(&value), value};
        case 3: return {s->GetCapabilities(&caps), caps};
        // Only the first 32 bits of the GUID are compared.
        case 4: return {s->GetTimeFormat(&format), format.Data1};
        case 5: return {s->IsFormatSupported(&TIME_FORMAT_FRAME), 0};
        // Scaled before the cast so that three decimals of the rate survive: 1.5 becomes 1500, not
        // 1.
        case 6: return {s->GetRate(&rate), static_cast<LONGLONG>(rate * 1000)};
        // Two outputs are folded into their sum, as in the next case.
        case 7: return {s->GetPositions(&value, &other), value + other};
        case 8: return {s->GetAvailable(&value, &other), value + other};
        default: return {s->GetPreroll(&value), value};
        }
    };
    // 9 reaches the default branch, GetPreroll. A new case in ask also needs a higher bound here.
    for (int what = 0; what <= 9; ++what) {
        Answer a = ask(ours.Get(), what), b = ask(theirs.Get(), what);
        EXPECT_HR(b.hr, a.hr) << what;
        EXPECT_EQ(b.value, a.value) << what;
    }
}

TEST_F(Seeking, PositionSetThroughTheGraphStartsTheStreamThere)
{
    // Set before Run, so the stream begins at frame 6 and no earlier frame should reach the
    // renderer.
    ASSERT_HR(S_OK, m_chain.graph.SetPositions(ClipFrameTime(6), ClipFrameTime(kFrames)));
    ComPtr<IMediaSeeking> ours;
    ASSERT_HR(S_OK, TransformOut().As(IID_IMediaSeeking, &ours));
    LONGLONG current = 0, stop = 0;
    ASSERT_HR(S_OK, ours->GetPositions(&current, &stop));
    EXPECT_EQ(ClipFrameTime(6), current);

    ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
    GraphEvent ending;
    ASSERT_HR(S_OK, m_chain.graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending));
    ASSERT_HR(S_OK, m_chain.graph.Stop());
    std::vector<orvane_test::CapturedSample> samples = m_chain.renderer->Samples();
    // Frames 6, 7, 8 and 9 arrive, 10 - 6 = 4 samples. The count alone could hide a shifted start,
    // so the first sample is also compared with the picture of frame 6.
    ASSERT_EQ(kFrames - 6, samples.size());
    EXPECT_TRUE(orvane_test::FrameBytesEqual(orvane_test::SplitterFormat(m_format), 6,
                                             orvane_test::SplitterFrame(m_format, 6), samples[0].bytes));
}

TEST_F(Seeking, MediaPositionPassesThroughAndDispatchesByName)
{
    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, TransformOut().As(IID_IMediaPosition, &position));
    ComPtr<IMediaPosition> upstream;
    // Kept instead of asserted, because the splitter's pin may lack this interface. The result
    // decides which of the two outcomes below is expected.
    const HRESULT hasUpstream = SplitterOut().As(IID_IMediaPosition, &upstream);
    REFTIME duration = -1, theirs = -1;
    const HRESULT hr = position->get_Duration(&duration);
    if (FAILED(hasUpstream)) {
        // The splitter pin offers no IMediaPosition: there is nobody to ask.
        EXPECT_HR(E_NOTIMPL, hr);
        return;
    }
    EXPECT_HR(upstream->get_Duration(&theirs), hr);
    EXPECT_EQ(theirs, duration);

    // IDispatch: the property by name, from the system's type library.
    OLECHAR name[] = L"Duration";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    // The id is looked up by name and then used in Invoke, so both halves of IDispatch must agree
    // on the property.
    ASSERT_HR(S_OK, position->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none = {};
    VARIANT result;
    // Invoke writes into this VARIANT, so it has to be a valid empty one first. The duration comes
    // back as VT_R8 because REFTIME is a double.
    VariantInit(&result);
    ASSERT_HR(S_OK, position->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                     nullptr, nullptr));
    EXPECT_EQ(VT_R8, result.vt);
    EXPECT_EQ(theirs, result.dblVal);
}

TEST_F(Seeking, NothingUpstreamMeansNotImplemented)
{
    Chain chain;  // a free input has nobody to ask
    // Makes the source refuse seeking, so that even a connected input finds no answer upstream.
    chain.source->m_answersSeeking = false;
    ComPtr<IMediaSeeking> seeking;
    // The output pin offers the interface even while the input is free; the lack of an upstream
    // shows only when a method is called.
    ASSERT_HR(S_OK, chain.TransformOut().As(IID_IMediaSeeking, &seeking));
    LONGLONG duration = 0;
    EXPECT_HR(E_NOTIMPL, seeking->GetDuration(&duration));
    ASSERT_HR(S_OK, chain.ConnectWithoutGraph());
    // The same interface pointer is asked again after connecting. There is now an upstream pin,
    // but it does not answer seeking, so the result must stay E_NOTIMPL.
    EXPECT_HR(E_NOTIMPL, seeking->GetDuration(&duration));
    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, chain.TransformOut().As(IID_IMediaPosition, &position));
    REFTIME length = 0;
    EXPECT_HR(E_NOTIMPL, position->get_Duration(&length));
}

}  // namespace
}  // namespace kit_test
