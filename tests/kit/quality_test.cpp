// Quality messages: a renderer's message reaches the filter's AlterQuality
// through the output pin, and goes on upstream when the filter leaves it.
#include "kit_chain.h"
#include "kit_test_env.h"

namespace kit_test {
namespace {

class QualityControl : public KitTest {
protected:
    Chain m_chain;
    void SetUp() override { ASSERT_HR(S_OK, m_chain.ConnectWithoutGraph()); }
};

Quality Late(REFERENCE_TIME late)
{
    Quality q = {};
    q.Type = Famine;
    q.Proportion = 800;
    q.Late = late;
    q.TimeStamp = 4 * 333333;
    return q;
}

TEST_F(QualityControl, FilterSeesTheMessageAndPassesOnWhatItLeaves)
{
    struct Case {
        HRESULT alterQuality;
        HRESULT result;
        size_t upstream;  // messages the source has seen afterwards
    } cases[] = {{S_FALSE, S_OK, 1}, {S_OK, S_OK, 1}, {E_FAIL, E_FAIL, 1}, {S_FALSE, S_OK, 2}};
    for (const Case& c : cases) {
        m_chain.transform->m_alterQualityResult = c.alterQuality;
        const REFERENCE_TIME late = 1000 * (&c - cases + 1);
        EXPECT_HR(c.result, m_chain.renderer->SendQuality(Late(late))) << (&c - cases);
        ASSERT_FALSE(m_chain.transform->m_qualityMessages.empty());
        EXPECT_EQ(late, m_chain.transform->m_qualityMessages.back().Late);
        ASSERT_EQ(c.upstream, m_chain.source->m_qualityMessages.size()) << (&c - cases);
        EXPECT_EQ(Famine, m_chain.source->m_qualityMessages.back().Type);
        EXPECT_EQ(800, m_chain.source->m_qualityMessages.back().Proportion);
    }
    EXPECT_EQ(1000, m_chain.source->m_qualityMessages[0].Late);
    EXPECT_EQ(4000, m_chain.source->m_qualityMessages[1].Late);
}

TEST_F(QualityControl, SinkSetOnTheInputTakesThePlaceOfUpstream)
{
    // The sink: the source pin's own IQualityControl, reached without the link.
    ComPtr<IQualityControl> sink;
    ASSERT_HR(S_OK, m_chain.SourceOut().As(IID_IQualityControl, &sink));
    ComPtr<IQualityControl> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IQualityControl, &input));
    ASSERT_HR(S_OK, input->SetSink(sink.Get()));
    ASSERT_HR(S_OK, m_chain.SourceOut()->Disconnect());
    ASSERT_HR(S_OK, m_chain.TransformIn()->Disconnect());
    EXPECT_HR(S_OK, m_chain.renderer->SendQuality(Late(7)));
    ASSERT_EQ(1u, m_chain.source->m_qualityMessages.size());
    EXPECT_EQ(7, m_chain.source->m_qualityMessages[0].Late);

    // Without a sink and without an upstream pin nobody takes it.
    ASSERT_HR(S_OK, input->SetSink(nullptr));
    EXPECT_HR(VFW_E_NOT_FOUND, m_chain.renderer->SendQuality(Late(8)));
}

}  // namespace
}  // namespace kit_test
