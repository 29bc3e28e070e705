// The effect tests' fixture.
#include "effect_fixture.h"

#include <algorithm>

namespace orvane_test {

// Brackets each test between FF_INITIALISE and FF_DEINITIALISE, and tracks live instances in
// m_live so that TearDown can release them first. A failed assertion here skips the test body but
// not TearDown, which therefore checks Ready again.
void EffectTest::SetUp()
{
    ASSERT_TRUE(m_module.Ready()) << "no plugMain in " << m_module.Path();
    ASSERT_EQ(FF_SUCCESS, m_module.Call32(FF_INITIALISE));
}

void EffectTest::TearDown()
{
    if (!m_module.Ready()) return;
    for (FFInstanceID id : m_live) EXPECT_EQ(FF_SUCCESS, m_module.Call32(FF_DEINSTANTIATE, 0, id));
    EXPECT_EQ(FF_SUCCESS, m_module.Call32(FF_DEINITIALISE));
}

FFInstanceID EffectTest::Instantiate(const VideoInfoStruct& info)
{
    VideoInfoStruct copy = info;
    const FFMixed id = m_module.Call(FF_INSTANTIATE, AddressOf(copy));
    // Failure is a 32-bit answer inside a possibly wider value, so only the low half is compared.
    // A refused instance is not tracked.
    EXPECT_NE(FF_FAIL, static_cast<uint32_t>(id)) << info.frameWidth << " x " << info.frameHeight;
    EXPECT_NE(0u, id);
    if (static_cast<uint32_t>(id) != FF_FAIL) m_live.push_back(id);
    return id;
}

void EffectTest::Deinstantiate(FFInstanceID id)
{
    EXPECT_EQ(FF_SUCCESS, m_module.Call32(FF_DEINSTANTIATE, 0, id));
    m_live.erase(std::remove(m_live.begin(), m_live.end(), id), m_live.end());
}

uint32_t EffectTest::SetParameter(FFInstanceID id, FFUInt32 index, float value) const
{
    // The structure need only outlive the call below.
    SetParameterStruct change{index, value};
    return m_module.Call32(FF_SETPARAMETER, AddressOf(change), id);
}

void EffectTest::SetParameters(FFInstanceID id, const std::vector<float>& values) const
{
    for (FFUInt32 i = 0; i < values.size(); ++i) EXPECT_EQ(FF_SUCCESS, SetParameter(id, i, values[i])) << i;
}

}  // namespace orvane_test
